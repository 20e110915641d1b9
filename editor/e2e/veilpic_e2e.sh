#!/usr/bin/env bash
# veilpic end to end: start it on a virtual X display, open a picture through the menu
# and the file dialog, type a text, save, and check the picture file holds the text
# behind the picture. Screenshots of every state go to the artifacts folder.
# Then a save that cannot write, the same text sealed with a password, read back by
# the veil tool, and the sealed picture opened again and unsealed in the window; the
# text exported; files and texts dragged onto the text box while it is disabled; the
# about window opened and closed twice; and the window closed as a desktop closes it.
# Usage: veilpic_e2e.sh PROGRAM VEIL DRAG-SOURCE ARTIFACTS-FOLDER. Exits 77 (skipped)
# without the tools.
set -euo pipefail
program=$1
veil=$2
dragSource=$3
artifacts=$4
tools=$(cd "$(dirname "$0")/../../testing/e2e" && pwd)
# shellcheck source=../../testing/e2e/e2e_lib.sh
source "$tools/e2e_lib.sh"
onVirtualDisplay "$0" "$@"

# A real display this time, whatever the test run asked for the unit tests.
export QT_QPA_PLATFORM=xcb
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch=$(mktemp -d)
pid=
sourcePid=
immutable=
cleanup() {
    # An immutable file would outlive the scratch folder.
    [ -n "$immutable" ] && chattr -i "$immutable" 2>/dev/null || true
    [ -n "$sourcePid" ] && kill "$sourcePid" 2>/dev/null || true
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT


# The picture: a gradient with a dark block, made here.
picture="$scratch/holiday photo.jpg"
convert -size 400x300 gradient:'#1e4d8c-#f2c14e' -fill '#202020' -draw "rectangle 150,100 250,200" \
    -quality 90 "$picture"
cp "$picture" "$scratch/original.jpg"

"$program" &
pid=$!
wid=$(findWindow 20 --onlyvisible --name '^Veilpic$')
[ -n "$wid" ] || fail "no veilpic window appeared"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The window's client area is 704 x 429 below Qt's menu bar.
[ "$WIDTH" -eq 704 ] || fail "window is $WIDTH wide, not 704"
menu=$((HEIGHT - 429))
[ "$menu" -gt 10 ] && [ "$menu" -lt 40 ] || fail "menu bar height $menu out of range"
top=$((Y + menu)) # the client area's top on the screen

shot() { # name: the window's part of the screen
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$artifacts/$1.png"
}
shotWindow() { # name window: another window's part of the screen
    local WIDTH HEIGHT X Y # this window's, for a while
    eval "$(xdotool getwindowgeometry --shell "$2")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$artifacts/$1.png"
}
pixel() { # name x y (client coordinates): the colour there as r,g,b
    convert "$artifacts/$1.png" -format "%[fx:int(255*p{$2,$(($3 + menu))}.r)],%[fx:int(255*p{$2,$(($3 + menu))}.g)],%[fx:int(255*p{$2,$(($3 + menu))}.b)]" info:
}
spread() { # name x y w h (client coordinates): how much the pixels there vary
    local value
    value=$(convert "$artifacts/$1.png" -crop "$4x$5+$2+$(($3 + menu))" +repage -format "%[fx:standard_deviation]" info:)
    # A single colour can come out as the root of a tiny negative number.
    case $value in *nan*) value=0 ;; esac
    echo "$value"
}
differs() { # name other x y w h (client coordinates): whether the two shots differ there
    local crop="$5x$6+$3+$(($4 + menu))" count
    count=$(compare -metric AE "$artifacts/$1.png[$crop]" "$artifacts/$2.png[$crop]" null: 2>&1 >/dev/null || true)
    count=${count%% *} # how many pixels differ
    [[ $count =~ ^[0-9.e+]+$ ]] || fail "$1 and $2 could not be compared: $count"
    [ "$count" != 0 ]
}
visibleWindows() { # the program's windows on the screen now, one id a line
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true
}
waitGone() { # window what: fails unless the window leaves the screen within 5 s
    local _
    for _ in $(seq 25); do
        visibleWindows | grep -qx "$1" || return 0
        sleep 0.2
    done
    fail "$2 is still shown"
}

# The text box and where a notice shows inside it; the text box's middle lies above
# the notice, so a drop there never meets it.
textBoxArea=(340 40 300 20)   # its first line
noticeArea=(408 198 192 66)
textBoxMiddle=(516 180)
saveButton=(384 353)
clearButton=(552 353)
exportButton=(668 353)

noticeShown() { # name: whether the notice shows in that shot
    exceeds "$(spread "$1" "${noticeArea[@]}")" 0.05
}
# A notice shows for 1 to 1.5 s: shots are taken until one holds it.
shotNotice() { # name
    local _
    for _ in $(seq 15); do
        shot "$1"
        noticeShown "$1" && return 0
        sleep 0.1
    done
    fail "no notice in $1"
}

shot 1-no-picture
[ "$(pixel 1-no-picture 20 20)" = "255,255,255" ] || fail "the empty canvas is not white"
# The window was activated when shown: the drop hint stands at 134, 199 of the canvas.
hint=$(convert "$artifacts/1-no-picture.png" -crop "90x16+134+$((200 + menu))" +repage -format "%[fx:mean]" info:)
exceeds 0.97 "$hint" || fail "no drop hint on the canvas ($hint)"

# A file dialog answered with a full path typed into it.
answerFileDialog() { # title path
    local dialog _
    dialog=$(findWindow 20 --onlyvisible --name "^$1\$")
    [ -n "$dialog" ] || fail "the $1 dialog did not appear"
    sleep 0.5
    xdotool type --delay 15 "$2"
    xdotool key Return
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || break
        sleep 0.2
    done
}
# 菜单 > 加入图片, then the picture's path.
openPicture() {
    xdotool mousemove "$((X + 22))" "$((Y + menu / 2))" click 1
    sleep 0.6
    xdotool mousemove "$((X + 50))" "$((top + 12))" click 1
    answerFileDialog "选择文件" "$picture"
    sleep 0.8
}
# The text in the stored code page.
storedBytes() { # text
    printf '%s' "$1" | iconv -f UTF-8 -t GB18030
}
# The file holds exactly the text, in the stored code page.
holdsText() { # file text
    storedBytes "$2" | cmp - "$1"
}

openPicture
shot 2-picture-loaded
# The picture is fitted into the canvas (328 x 399 at 0, 1): its dark block lies in
# the middle, its blue top above it.
[ "$(pixel 2-picture-loaded 164 200)" != "255,255,255" ] || fail "no picture in the canvas"
IFS=, read -r r g b <<<"$(pixel 2-picture-loaded 164 200)"
[ "$r" -lt 60 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ] || fail "the canvas centre is $r,$g,$b, not the dark block"

# A text typed into the text box, then the save button.
click 500 150
xdotool type --delay 15 "hidden words "
typeSlowly "你好"
sleep 0.3
press "${saveButton[@]}"
shotNotice notice-save-succeeded
shot 3-after-save

python3 - "$picture" "$scratch/original.jpg" <<'PY' || fail "the picture file does not hold the text"
import sys
saved = open(sys.argv[1], "rb").read()
original = open(sys.argv[2], "rb").read()
text = "hidden words 你好".encode("gb18030")
assert saved.startswith(original), "the picture's own bytes changed"
trailer = saved[len(original):]
assert text in trailer, "the text is not in the trailer: %r" % trailer
assert trailer.endswith(b"*\xa3\xa3*"), "no plain mark at the end: %r" % trailer[-8:]
print("trailer:", trailer)
PY

# The notice hides again by itself after 1.5 s.
sleep 1.7
shot 4-notice-gone
noticeShown 4-notice-gone && fail "the save notice stays"

# A save that cannot replace the picture (made immutable): the failure is told in the
# notice, and the picture stays as it was.
if ! command -v chattr >/dev/null 2>&1; then
    echo "no shot of a failed save: chattr is not installed (Debian: e2fsprogs)"
elif chattr +i "$picture" 2>/dev/null; then
    immutable=$picture
    cp "$picture" "$scratch/before-failed-save.jpg"
    press "${saveButton[@]}"
    shotNotice notice-save-failed
    chattr -i "$picture"
    immutable=
    cmp -s "$picture" "$scratch/before-failed-save.jpg" || fail "the failed save changed the picture"
    differs notice-save-failed notice-save-succeeded "${noticeArea[@]}" ||
        fail "the failed save shows the same notice as a saved one"
else
    echo "no shot of a failed save: chattr +i is refused here (file system of $scratch, or no right to it)"
fi

password="s3cret钥"
printf '%s' "$password" >"$scratch/password"

# Sealed: tick the box, type the password, save in place. The plain trailer goes.
click 346 391
click 520 390
typeSlowly "$password"
click "${saveButton[@]}"
sleep 0.8
shot 5-sealed-saved
python3 - "$picture" "$scratch/original.jpg" <<'PY' || fail "the sealed save did not replace the plain trailer"
import sys
saved = open(sys.argv[1], "rb").read()
original = open(sys.argv[2], "rb").read()
assert saved.startswith(original + b"%"), "not the picture followed by one sealed trailer"
assert saved.endswith(b"&*?*"), "no sealed mark at the end: %r" % saved[-8:]
PY
shown=$("$veil" show --password-file "$scratch/password" "$picture") || fail "veil could not open what veilpic sealed"
[ "$shown" = "hidden words 你好" ] || fail "veil read back '$shown'"

# Opened again: locked until the password is given, then the text is back.
openPicture
shot 6-sealed-locked
exceeds "$(spread 6-sealed-locked 652 379 48 24)" 0.05 || fail "no unlock button in the locked state"
exceeds 0.02 "$(spread 6-sealed-locked "${textBoxArea[@]}")" || fail "the locked text box is not empty"

click 346 391
click 520 390
typeSlowly "$password"
xdotool key Return
shotNotice notice-unsealed
sleep 0.3
shot 7-unsealed
exceeds "$(spread 7-unsealed "${textBoxArea[@]}")" 0.05 || fail "the unsealed text is not shown"
exceeds 0.05 "$(spread 7-unsealed 652 379 48 24)" || fail "the unlock button is still shown after unsealing"

# The text exported to a new file through the save dialog.
exportText() { # path
    press "${exportButton[@]}"
    answerFileDialog "导出数据" "$1"
}
exportText "$scratch/exported words.txt"
shotNotice notice-exported
holdsText "$scratch/exported words.txt" "hidden words 你好" || fail "the export does not hold the unsealed text"

# --- Drops on the disabled text box ---------------------------------------------------
dragAccepted() {
    [ "$(cat "$scratch/drag.out")" = "accepted" ]
}
# Shots until the text box's first line shows a text other than in the shot before.
# A disabled box shows it faint: grey on grey.
shotNewText() { # name before
    local _
    for _ in $(seq 20); do
        shot "$1"
        differs "$1" "$2" "${textBoxArea[@]}" && exceeds "$(spread "$1" "${textBoxArea[@]}")" 0.01 && return 0
        sleep 0.2
    done
    fail "no new text in the text box in $1"
}

dropped="$scratch/拖来的笔记.txt" # a name outside ASCII, as many are
storedBytes "拖进来的文字" >"$dropped"

# Cleared: the box is emptied and disabled, and takes no typing; the export button
# stays, so what a drop puts in the box can be read back exactly.
click "${clearButton[@]}"
click "${textBoxMiddle[@]}"
xdotool type --delay 15 "typed"
sleep 0.3
shot 8-cleared
exceeds 0.02 "$(spread 8-cleared "${textBoxArea[@]}")" || fail "the cleared text box is not empty, or took typing"

dragOnto "${textBoxMiddle[@]}" --file "$dropped"
dragAccepted || fail "the disabled text box refused the dragged file"
shotNewText drop-on-cleared 8-cleared
endDrag
exportText "$scratch/dropped file.txt"
holdsText "$scratch/dropped file.txt" "拖进来的文字" || fail "the file dropped on the cleared box was not imported"

dragOnto "${textBoxMiddle[@]}" --text "拖来的一段话"
dragAccepted || fail "the disabled text box refused the dragged text"
shotNewText drop-text-on-cleared drop-on-cleared
endDrag
exportText "$scratch/dropped text.txt"
holdsText "$scratch/dropped text.txt" "拖来的一段话" || fail "the text dropped on the cleared box was not taken"

# Sealed and locked: the box is disabled and empty until unsealed; a dropped text file
# is imported all the same.
openPicture
shot 9-locked-again
exceeds 0.02 "$(spread 9-locked-again "${textBoxArea[@]}")" || fail "the locked text box is not empty"
dragOnto "${textBoxMiddle[@]}" --file "$dropped"
dragAccepted || fail "the locked text box refused the dragged file"
shotNewText drop-on-disabled 9-locked-again
endDrag

# A file whose extension is not exactly "txt" is refused with a message box, and the
# box keeps what it showed.
refused="$scratch/notes.TXT"
printf 'not to be imported\n' >"$refused"
dragOnto "${textBoxMiddle[@]}" --file "$refused"
box=$(findWindow 10 --onlyvisible --name '^格式不支持$')
[ -n "$box" ] || fail "no message box for a dropped .TXT file"
endDrag
sleep 0.3
shotWindow drop-refused "$box"
xdotool key Return
waitGone "$box" "the message box for a refused drop"
sleep 0.3
shot 10-after-refusal
differs 10-after-refusal drop-on-disabled "${textBoxArea[@]}" && fail "the refused file changed the text box"

# --- The about window ---------------------------------------------------------------
# 帮助 > 关于. It has no title to find it by: it is the program's one other window.
openAbout() {
    local _ others
    xdotool mousemove "$((X + 60))" "$((Y + menu / 2))" click 1
    sleep 0.6
    xdotool mousemove "$((X + 70))" "$((top + 11))" click 1
    # The menu may still be leaving the screen meanwhile.
    for _ in $(seq 50); do
        others=$(visibleWindows | grep -vx "$wid" || true)
        [ -n "$others" ] && [ "$(wc -l <<<"$others")" -eq 1 ] && break
        sleep 0.2
    done
    [ -n "$others" ] || fail "the about window did not appear"
    [ "$(wc -l <<<"$others")" -eq 1 ] || fail "more than one window beside the main one: $others"
    about=$others
    local WIDTH HEIGHT X Y # this window's, for a while
    eval "$(xdotool getwindowgeometry --shell "$about")"
    [ "$WIDTH" -eq 369 ] && [ "$HEIGHT" -ge 215 ] && [ "$HEIGHT" -le 235 ] ||
        fail "the about window is $WIDTH x $HEIGHT"
    sleep 0.5
}
openAbout
shotWindow about "$about"
# Closed as a desktop's close box closes it.
"$tools/close_window.py" "$about" || fail "no close request could be sent to the about window"
waitGone "$about" "the about window after a close request"

openAbout
xdotool key Escape
waitGone "$about" "the about window after Escape"

# The main window takes input again: the clear button empties the box.
click "${clearButton[@]}"
shot 11-cleared-after-about
exceeds 0.02 "$(spread 11-cleared-after-about "${textBoxArea[@]}")" ||
    fail "the main window took no click after the about window"

# Closed as a desktop closes it: the program ends by itself, and well.
"$tools/close_window.py" "$wid" || fail "no close request could be sent to the main window"
endsWell veilpic "its window was asked to close"
echo "screenshots in $artifacts"
