#!/usr/bin/env bash
# veilpeek end to end: start it on a virtual X display from its own folder, open a
# sealed picture through the menu and the file dialog, give a wrong password and then
# the right one, show the text over and beside the picture, size the window, open the
# about window, hand the picture over to the real editor, and drop a picture file on
# the canvas. Screenshots of every state go to the artifacts folder.
# Usage: veilpeek_e2e.sh VIEWER VEIL DRAG-SOURCE CLOSE-WINDOW ARTIFACTS-FOLDER.
# Exits 77 (skipped) without the tools.
set -euo pipefail
viewer=$1
veil=$2
dragSource=$3
closeWindow=$4
artifacts=$5

# The helpers both programs' end-to-end tests share.
# shellcheck source=../../testing/e2e/e2e_lib.sh
source "$(cd "$(dirname "$0")/../../testing/e2e" && pwd)/e2e_lib.sh"
onVirtualDisplay "$0" "$@"


# The viewer starts the editor from its own folder and hands the picture over through
# a file there.
programs=$(cd "$(dirname "$viewer")" && pwd)
editor=$programs/veilpic
handoff=$programs/st.tmp
[ -x "$editor" ] || fail "no veilpic beside veilpeek in $programs"

# A real display this time, whatever the test run asked for the unit tests.
export QT_QPA_PLATFORM=xcb
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch=$(mktemp -d)
pid=
editorPid=
sourcePid=
cleanup() {
    local editorLeft
    [ -n "$sourcePid" ] && kill "$sourcePid" 2>/dev/null || true
    for editorLeft in $editorPid $(editorsShown); do
        kill "$editorLeft" 2>/dev/null || true
    done
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    # A hand-off file left behind would be opened by the next editor started by hand.
    rm -f "$handoff"
    rm -rf "$scratch"
}
trap cleanup EXIT

# --- The pictures -------------------------------------------------------------------
# A gradient with a dark block, its text sealed by the command-line tool. The password
# ends in a character outside ASCII: the viewer must store it as the tool does.
picture="$scratch/sealed holiday photo.jpg"
convert -size 400x300 gradient:'#1e4d8c-#f2c14e' -fill '#202020' -draw "rectangle 150,100 250,200" \
    -quality 90 "$picture"
password="s3cret钥"
printf '%s\n' "$password" >"$scratch/pass word"
"$veil" hide "$picture" --text "藏在图片后面的话 hidden words" --password-file "$scratch/pass word" ||
    fail "veil could not seal the text"
[ "$("$veil" info "$picture")" = "sealed	$picture" ] || fail "veil did not seal the picture"

# A green picture with a light disc, its text plain: the one dropped on the canvas.
plainPicture="$scratch/plain note.bmp"
convert -size 300x200 xc:'#3a9a5b' -fill '#f0f0f0' -draw "circle 150,100 150,40" -type TrueColor \
    "BMP3:$plainPicture"
"$veil" hide "$plainPicture" --text "plain words" || fail "veil could not hide the plain text"

# --- The window -----------------------------------------------------------------------
# A stale hand-off file would hide whether the viewer wrote one and the editor took it.
rm -f "$handoff"
"$viewer" &
pid=$!
wid=$(findWindow 20 --onlyvisible --name '^Veilpeek$')
[ -n "$wid" ] || fail "no veilpeek window appeared"
sleep 0.5

measure() { # the window's place and size now; the layout works from its designed outer size
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    clientHeight=$((HEIGHT - menu))
    top=$((Y + menu))
    outerWidth=$((WIDTH + 6))
    outerHeight=$((clientHeight + 50))
    statusTop=$((clientHeight - 20))
}
menu=0
measure
# The designed 636 x 556 is a client area of 630 x 506 below Qt's menu bar.
[ "$WIDTH" -eq 630 ] || fail "window is $WIDTH wide, not 630"
menu=$((HEIGHT - 506))
[ "$menu" -gt 10 ] && [ "$menu" -lt 40 ] || fail "menu bar height $menu out of range"
measure

# Every shot keeps the height of the menu bar above its client area, so that the checks
# below take client coordinates whatever window the shot holds.
declare -A offsetOf
shot() { # name: the viewer's part of the screen
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$artifacts/$1.png"
    offsetOf[$1]=$menu
}
shotWindow() { # name window [menu bar height]: another window's part of the screen
    local WIDTH HEIGHT X Y SCREEN WINDOW # this window's, for a while
    eval "$(xdotool getwindowgeometry --shell "$2")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$artifacts/$1.png"
    offsetOf[$1]=${3:-0}
}
windowSize() { # window: its width and height
    # shellcheck disable=SC2034 # the eval sets them all; the caller's stay as they were
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$WIDTH $HEIGHT"
}
pixel() { # name x y (client coordinates): the colour there as r,g,b
    local y=$(($3 + offsetOf[$1]))
    convert "$artifacts/$1.png" -format "%[fx:int(255*p{$2,$y}.r)],%[fx:int(255*p{$2,$y}.g)],%[fx:int(255*p{$2,$y}.b)]" info:
}
spread() { # name x y w h (client coordinates): how much the pixels there vary
    local value
    value=$(convert "$artifacts/$1.png" -crop "$4x$5+$2+$(($3 + offsetOf[$1]))" +repage -format "%[fx:standard_deviation]" info:)
    # A single colour can come out as the root of a tiny negative number.
    case $value in *nan*) value=0 ;; esac
    echo "$value"
}
# Whether two places, in one shot or two, show the same pixels (1 % may differ a little).
sameAs() { # name x y other x y w h (client coordinates)
    local count
    convert "$artifacts/$1.png" -crop "$7x$8+$2+$(($3 + offsetOf[$1]))" +repage "$scratch/one.png"
    convert "$artifacts/$4.png" -crop "$7x$8+$5+$(($6 + offsetOf[$4]))" +repage "$scratch/other.png"
    count=$(compare -metric AE -fuzz 3% "$scratch/one.png" "$scratch/other.png" null: 2>&1 >/dev/null || true)
    count=${count%% *} # how many pixels differ
    [[ $count =~ ^[0-9.e+]+$ ]] || fail "$1 and $4 could not be compared: $count"
    awk -v count="$count" -v all="$(($7 * $8))" 'BEGIN { exit !(count * 100 <= all) }'
}
darkAt() { # name x y
    local r g b
    IFS=, read -r r g b <<<"$(pixel "$@")"
    [ "$r" -lt 60 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]
}
whiteAt() { # name x y
    [ "$(pixel "$@")" = "255,255,255" ]
}
lightAt() { # name x y: near white, as a notice's face is
    local r g b
    IFS=, read -r r g b <<<"$(pixel "$@")"
    [ "$r" -ge 235 ] && [ "$g" -ge 235 ] && [ "$b" -ge 205 ]
}
greenAt() { # name x y: the dropped picture's green
    local r g b
    IFS=, read -r r g b <<<"$(pixel "$@")"
    [ "$g" -gt $((r + 50)) ] && [ "$g" -gt $((b + 30)) ]
}
textAt() { # name x y: a line of text starts there
    exceeds "$(spread "$1" "$2" "$3" 180 14)" 0.05
}
blankAt() { # name x y: no text there
    exceeds 0.01 "$(spread "$1" "$2" "$3" 180 14)"
}
# Shots until the check holds, 5 s at most: a state shows after its events are handled.
shotUntil() { # name what check [args]: check is called as check name args
    local name=$1 what=$2 check=$3 _
    shift 3
    for _ in $(seq 25); do
        shot "$name"
        "$check" "$name" "$@" && return 0
        sleep 0.2
    done
    fail "$what (see $name.png)"
}

# The status bar's panes (size, path, data state) and where each one's text starts.
paneText() { # pane: x of its text
    case $1 in
    0) echo 4 ;;
    1) echo 104 ;;
    2) echo $((100 + pathPaneWidth + 4)) ;;
    esac
}
paneTextWidth() { # pane: how much of its text the checks read (paths share their start)
    case $1 in
    1) echo 300 ;;
    *) echo 60 ;;
    esac
}
paneShows() { # name pane: a word in the pane
    exceeds "$(spread "$1" "$(paneText "$2")" $((statusTop + 3)) "$(paneTextWidth "$2")" 14)" 0.05
}
paneSame() { # name other pane: the same word in both shots (the layout unchanged between)
    local x
    x=$(paneText "$3")
    sameAs "$1" "$x" $((statusTop + 3)) "$2" "$x" $((statusTop + 3)) "$(paneTextWidth "$3")" 14
}

# The picture buttons and the colour picker, at first where the window's table puts
# them, and after a resize where the layout moves them.
openAt=(146 429)
editAt=(250 429)
viewAt=(354 429)
exitAt=(458 429)
pickerAt=(578 432)
pathPaneWidth=350
layoutFollows() { # the places the layout gives for the window's size now
    # Halves of an even width: truncation does not matter.
    local middle=$((outerWidth / 2)) buttonsTop=$((outerHeight - 121))
    openAt=($((middle - 179)) "$buttonsTop")
    editAt=($((middle - 75)) "$buttonsTop")
    viewAt=($((middle + 29)) "$buttonsTop")
    exitAt=($((middle + 133)) "$buttonsTop")
    pickerAt=($((middle + 260)) $((outerHeight - 118)))
    pathPaneWidth=$((outerWidth - 180))
}
# The notice inside the picture, placed from the window's size when a password is tried;
# its face is near white, the picture under it is not.
noticeShown() { # name
    lightAt "$1" $((outerWidth / 2 - 50 + 4)) $((outerHeight / 2 + 4))
}

# Clicked in its middle; the pointer then leaves the buttons, so shots show them plain.
clickButton() { # x y of the button's corner
    press $(($1 + 40)) $(($2 + 16))
    xdotool mousemove "$((X + 20))" "$((top + 20))"
    sleep 0.4
}
visibleWindows() { # the viewer's windows on the screen now, one id a line
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true
}
waitGone() { # window what: fails unless the window leaves the screen within 5 s
    local _
    for _ in $(seq 25); do
        xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.2
    done
    fail "$2 is still shown"
}
waitWindow() { # title: the id of the window that shows with that title, within 20 s
    local found
    found=$(findWindow 20 --onlyvisible --name "^$1\$")
    [ -n "$found" ] || fail "no window titled $1 appeared"
    echo "$found"
}

# Menus by their titles in the bar: 菜单 (its items drop below it: 打开, 编辑, 设置 with
# 单独显示数据 and 图像数据单独显示 to its right) and 帮助 (关于).
openMenu() { # x of the title
    xdotool mousemove "$((X + $1))" "$((Y + menu / 2))" click 1
    sleep 0.6
}
# 菜单 > 设置, the submenu left open: a shot shows which layout is ticked.
openSettings() { # shot name
    openMenu 22
    xdotool mousemove "$((X + 50))" "$((top + 54))"
    sleep 0.4
    xdotool mousemove "$((X + 200))" "$((top + 54))"
    sleep 0.4
    shot "$1"
}
dataAloneItem=54
sideBySideItem=76
tickedAt() { # name item: the tick stands left of that item
    exceeds "$(spread "$1" 133 $(($2 - 6)) 14 14)" 0.1
}

# A file dialog answered with a full path typed into it.
answerFileDialog() { # title path shot-name
    local dialog
    dialog=$(waitWindow "$1")
    sleep 0.5
    shotWindow "$3" "$dialog"
    xdotool type --delay 15 "$2"
    xdotool key Return
    waitGone "$dialog" "the file dialog"
}
# The view button, then the password dialog answered.
unsealWith() { # password [dialog shot name]
    local dialog
    clickButton "${viewAt[@]}"
    dialog=$(waitWindow 解密数据)
    sleep 0.3
    [ -z "${2:-}" ] || shotWindow "$2" "$dialog"
    typeSlowly "$1"
    xdotool key Return
    waitGone "$dialog" "the password dialog"
}
now() {
    date +%s.%N
}
sleepUntil() { # time
    local left
    left=$(awk -v until="$1" -v now="$(now)" 'BEGIN { printf "%.3f", until - now }')
    exceeds "$left" 0 && sleep "$left"
    return 0
}

# --- First show -----------------------------------------------------------------------
shot 1-started
whiteAt 1-started 315 210 || fail "the empty canvas is not white"
exceeds 0.02 "$(spread 1-started "$(paneText 2)" $((statusTop + 3)) 60 14)" ||
    fail "the data state pane is not empty before a picture is opened"
exceeds "$(spread 1-started "${openAt[@]}" 80 32)" 0.05 || fail "no open button at ${openAt[*]}"

# --- 菜单 > 打开 -------------------------------------------------------------------------
openMenu 22
shot 2-menu
xdotool mousemove "$((X + 50))" "$((top + 10))" click 1
answerFileDialog 打开 "$picture" open-dialog
# The 400 x 300 picture stands unscaled in the middle of the 630 x 420 canvas: its dark
# block in the middle, its blue top 60 below the canvas's top.
shotUntil 3-sealed-opened "the opened picture is not shown" darkAt 315 210
IFS=, read -r r g b <<<"$(pixel 3-sealed-opened 315 65)"
[ "$b" -gt $((r + 40)) ] || fail "the picture's top is $r,$g,$b, not its blue"
whiteAt 3-sealed-opened 20 20 || fail "the canvas around the picture is not white"
for pane in 0 1 2; do
    paneShows 3-sealed-opened "$pane" || fail "status pane $pane is empty after opening"
done

# --- A wrong password -----------------------------------------------------------------
unsealWith "wrong words" password-dialog
# The notice shows 1.5 s: shots are taken until one holds it. It showed before that shot
# was done, so it is gone 1.5 s after, and a little for the timer's event.
seen=
for _ in $(seq 20); do
    shot 4-wrong-password
    noticeShown 4-wrong-password && seen=$(now) && break
    sleep 0.1
done
[ -n "$seen" ] || fail "no wrong-password notice (see 4-wrong-password.png)"
noticeShown 3-sealed-opened && fail "the notice check holds without a notice"
darkAt 4-wrong-password 315 210 || fail "the picture went with a wrong password"
sleepUntil "$(awk -v seen="$seen" 'BEGIN { printf "%.3f", seen + 1.7 }')"
shot 5-notice-gone
noticeShown 5-notice-gone && fail "the wrong-password notice stays after 1.5 s"
sameAs 5-notice-gone 0 0 3-sealed-opened 0 0 "$WIDTH" "$clientHeight" ||
    fail "the window is not as before the wrong password"

# --- The right password: the text over the picture, then back -------------------------
unsealWith "$password"
shotUntil 6-text-shown "the unsealed text is not shown" textAt 4 4
whiteAt 6-text-shown 315 210 || fail "the picture shows through the text box"
sameAs 6-text-shown "${viewAt[@]}" 3-sealed-opened "${viewAt[@]}" 80 32 &&
    fail "the view button did not change its caption while the text shows"
paneSame 6-text-shown 3-sealed-opened 2 || fail "the data state changed while the text shows"

clickButton "${viewAt[@]}"
shotUntil 7-back "the picture did not come back" darkAt 315 210
blankAt 7-back 4 4 || fail "the text stays after going back"
sameAs 7-back "${viewAt[@]}" 3-sealed-opened "${viewAt[@]}" 80 32 ||
    fail "the view button did not get its unseal caption back"

# --- The text beside the picture, and a bigger window --------------------------------
openSettings 8-settings-menu
tickedAt 8-settings-menu "$dataAloneItem" || fail "the text over the picture is not ticked at first"
tickedAt 8-settings-menu "$sideBySideItem" && fail "both layouts are ticked"
xdotool mousemove "$((X + 200))" "$((top + sideBySideItem))" click 1
sleep 0.4
# The canvas narrowed by 200: the picture in the middle of 430, the text right of it.
unsealWith "$password"
shotUntil 9-side-by-side "the text is not shown beside the picture" textAt 434 4
darkAt 9-side-by-side 215 210 || fail "the picture is not in the middle of the narrowed canvas"
blankAt 9-side-by-side 4 4 || fail "the text box still lies over the picture"

# No window manager: the client area takes the size asked for at once.
xdotool windowsize "$wid" 800 600
for _ in $(seq 25); do
    measure
    [ "$WIDTH" -eq 800 ] && [ "$clientHeight" -eq $((600 - menu)) ] && break
    sleep 0.2
done
[ "$WIDTH" -eq 800 ] || fail "the window did not take its new size"
# Each control is the same picture as before, at the place the layout gives it; the
# view button still reads 返回.
moved=(openAt editAt exitAt pickerAt)
before=("${openAt[@]}" "${editAt[@]}" "${exitAt[@]}" "${pickerAt[@]}")
beforeView=("${viewAt[@]}")
layoutFollows
buttonMoved() { # name: the open button shows at its new place
    sameAs "$1" "${openAt[@]}" 3-sealed-opened 146 429 80 32
}
shotUntil 10-resized "the open button did not move to ${openAt[*]}" buttonMoved
checkMoved() { # shot reference: every control at its new place, as it was in the reference
    local i place size
    for i in 0 1 2 3; do
        declare -n place=${moved[i]}
        size="80 32"
        [ "${moved[i]}" = pickerAt ] && size="40 20"
        # shellcheck disable=SC2086 # the size is two numbers
        sameAs "$1" "${place[@]}" "$2" "${before[@]:$((2 * i)):2}" $size ||
            fail "${moved[i]%At} is not at ${place[*]} in $1"
        # shellcheck disable=SC2086
        sameAs "$1" "${before[@]:$((2 * i)):2}" "$2" "${before[@]:$((2 * i)):2}" $size &&
            fail "${moved[i]%At} is still at its old place in $1"
    done
    return 0
}
checkMoved 10-resized 3-sealed-opened
sameAs 10-resized "${viewAt[@]}" 9-side-by-side "${beforeView[@]}" 80 32 ||
    fail "the view button is not at ${viewAt[*]}"
# The canvas is 200 narrower than the window: the picture's middle at 303, 250; the text
# column right of it, the same text at its new place.
darkAt 10-resized 303 250 || fail "the picture is not in the middle of the widened canvas"
# The column ends at the client area's edge, 6 narrower than before: the first line's
# last word may wrap.
sameAs 10-resized 610 4 9-side-by-side 434 4 140 14 || fail "the text column is not at 606"
sameAs 10-resized "$(paneText 2)" $((statusTop + 3)) 3-sealed-opened 454 489 60 14 ||
    fail "the data state pane did not follow the window's width"
# The text box would end at the window's outer width, past the client area: it ends at
# the client area's edge, its scroll bar whole, as in the first window (630 wide at 0).
scrollBarWhole() { # name: the scroll bar's top at the client area's right edge
    sameAs "$1" $((WIDTH - 18)) 0 6-text-shown $((630 - 18)) 0 18 18
}
scrollBarWhole 10-resized || fail "the text box's scroll bar is cut off at the right edge"
# The data state pane ends at the bar's edge: its right border in sight, 3 inside it.
paneEndsInside() { # name
    [ "$(pixel "$1" $((WIDTH - 3)) $((statusTop + 10)))" != "$(pixel "$1" $((WIDTH - 6)) $((statusTop + 10)))" ]
}
paneEndsInside 10-resized || fail "the data state pane ends past the window's edge"

# Smaller, the text still beside the picture: the formulas' places, each control ended
# at the client area's edge. Then back to 800 x 600, where the picture's width goes on
# from the formula's (W - 200 again).
xdotool windowsize "$wid" 554 440
for _ in $(seq 25); do
    measure
    [ "$WIDTH" -eq 554 ] && break
    sleep 0.2
done
[ "$WIDTH" -eq 554 ] || fail "the window did not take its smaller size"
layoutFollows
shotUntil 10b-smaller "the open button did not move to ${openAt[*]}" buttonMoved
sameAs 10b-smaller "${exitAt[@]}" 3-sealed-opened 458 429 80 32 || fail "the exit button is not at ${exitAt[*]}"
scrollBarWhole 10b-smaller || fail "the text box's scroll bar is cut off in a smaller window"
paneEndsInside 10b-smaller || fail "the data state pane ends past a smaller window's edge"
textAt 10b-smaller $((outerWidth - 200 + 4)) 4 || fail "the text column is not at W - 200"
xdotool windowsize "$wid" 800 600
for _ in $(seq 25); do
    measure
    [ "$WIDTH" -eq 800 ] && break
    sleep 0.2
done
[ "$WIDTH" -eq 800 ] || fail "the window did not take its size again"
layoutFollows

openSettings 11-settings-menu-again
tickedAt 11-settings-menu-again "$sideBySideItem" || fail "the text beside the picture is not ticked"
tickedAt 11-settings-menu-again "$dataAloneItem" && fail "both layouts are ticked"
xdotool mousemove "$((X + 200))" "$((top + dataAloneItem))" click 1
sleep 0.4
shotUntil 12-text-over-again "the text is not back over the picture" textAt 4 4
whiteAt 12-text-over-again 303 250 || fail "the picture shows through the text box"
clickButton "${viewAt[@]}"
shotUntil 13-back-again "the picture did not come back" blankAt 4 4
darkAt 13-back-again 403 250 || fail "the picture is not in the middle of the whole canvas again"

# Sized again with the text over the picture: the canvas is 20 narrower than the window
# (706) and 130 lower (480), so the 400 x 300 picture stands at 153, 90.
xdotool windowsize "$wid" 720 580
for _ in $(seq 25); do
    measure
    [ "$WIDTH" -eq 720 ] && break
    sleep 0.2
done
[ "$WIDTH" -eq 720 ] || fail "the window did not take its second size"
moved=(openAt editAt exitAt pickerAt)
before=("${openAt[@]}" "${editAt[@]}" "${exitAt[@]}" "${pickerAt[@]}")
layoutFollows
shotUntil 14-resized-again "the open button did not move to ${openAt[*]}" buttonMoved
checkMoved 14-resized-again 10-resized
sameAs 14-resized-again "${viewAt[@]}" 3-sealed-opened 354 429 80 32 ||
    fail "the view button is not at ${viewAt[*]}"
darkAt 14-resized-again 353 240 || fail "the picture is not in the middle of the canvas"
whiteAt 14-resized-again 150 240 && ! whiteAt 14-resized-again 156 240 &&
    ! whiteAt 14-resized-again 549 240 && whiteAt 14-resized-again 556 240 ||
    fail "the picture does not stand at 153 to 553: the canvas is not 706 wide"

# --- The about window ---------------------------------------------------------------
# 帮助 > 关于. It has no title to find it by: it is the viewer's one other window.
openMenu 60
xdotool mousemove "$((X + 70))" "$((top + 11))" click 1
for _ in $(seq 50); do
    about=$(visibleWindows | grep -vx "$wid" || true)
    [ -n "$about" ] && [ "$(wc -l <<<"$about")" -eq 1 ] && break
    sleep 0.2
done
[ -n "$about" ] && [ "$(wc -l <<<"$about")" -eq 1 ] || fail "no about window, or more than one: $about"
read -r aboutWidth aboutHeight <<<"$(windowSize "$about")"
[ "$aboutWidth" -eq 369 ] && [ "$aboutHeight" -ge 215 ] && [ "$aboutHeight" -le 235 ] ||
    fail "the about window is $aboutWidth x $aboutHeight"
# Over the middle of the viewer (both by their designed outer sizes), not at 50, 50.
aboutAt=$(xdotool getwindowgeometry --shell "$about" | grep -E '^[XY]=' | tr '\n' ' ')
[ "$aboutAt" = "X=$((X + (outerWidth - 375) / 2)) Y=$((Y + (outerHeight - 254) / 2)) " ] ||
    fail "the about window stands at $aboutAt, not over the viewer's middle"
sleep 0.5
shotWindow 15-about "$about"
# Closed as a desktop's close box closes it.
"$closeWindow" "$about" || fail "no close request could be sent to the about window"
waitGone "$about" "the about window after a close request"

# --- Handed over to the editor ----------------------------------------------------------
clickButton "${editAt[@]}"
editorWid=$(waitWindow Veilpic)
editorPid=$(xdotool getwindowpid "$editorWid" 2>/dev/null || true)
read -r editorWidth editorHeight <<<"$(windowSize "$editorWid")"
[ "$editorWidth" -eq 704 ] || fail "the editor's window is $editorWidth wide"
editorMenu=$((editorHeight - 429))
editorStatusText=412 # its status bar lies at 409 of its 429 high client area
# The editor shows the same picture, locked: its canvas (328 wide) holds the dark block
# in its middle, its unlock button shows, and its status bar reads as the viewer's
# (path pane at 100, data state pane at 620).
editorLocked() { # name
    darkAt "$1" 164 200 && exceeds "$(spread "$1" 652 379 48 24)" 0.05
}
for _ in $(seq 25); do
    shotWindow 16-editor "$editorWid" "$editorMenu"
    editorLocked 16-editor && break
    sleep 0.2
done
editorLocked 16-editor || fail "the editor does not show the picture locked (see 16-editor.png)"
sameAs 16-editor 104 "$editorStatusText" 14-resized-again 104 $((statusTop + 3)) 340 14 ||
    fail "the editor's path pane does not show the viewer's path"
sameAs 16-editor 624 "$editorStatusText" 14-resized-again "$(paneText 2)" $((statusTop + 3)) 60 14 ||
    fail "the editor's data state is not the viewer's 已加密"
for _ in $(seq 25); do
    [ -e "$handoff" ] || break
    sleep 0.2
done
[ -e "$handoff" ] && fail "the editor left the hand-off file $handoff"
visibleWindows | grep -qx "$wid" || fail "the viewer's window went when the editor came"

"$closeWindow" "$editorWid" || fail "no close request could be sent to the editor"
waitGone "$editorWid" "the editor's window after a close request"
# Not this test's child: it ends when it is gone, or is a zombie of its new parent's.
if [ -n "$editorPid" ]; then
    for _ in $(seq 25); do
        state=$(ps -o stat= -p "$editorPid" || true)
        [ -z "$state" ] || [[ $state == Z* ]] && break
        sleep 0.2
    done
    [ -z "$state" ] || [[ $state == Z* ]] || fail "veilpic still runs after its window was asked to close"
    editorPid=
fi
kill -0 "$pid" 2>/dev/null || fail "veilpeek ended with the editor"

# --- A picture dropped on the canvas ---------------------------------------------------

# On the white canvas left of the picture: the 300 x 200 picture replaces the sealed one
# in the middle, its disc in its middle, its green around.
dragOnto 60 60 --file "$plainPicture"
[ "$(cat "$scratch/drag.out")" = accepted ] || fail "the canvas refused the dragged picture"
shotUntil 17-dropped "the dropped picture is not shown" greenAt 223 240
endDrag
lightAt 17-dropped 353 240 || fail "the dropped picture's disc is not in the canvas's middle"
for pane in 0 1 2; do
    paneSame 17-dropped 14-resized-again "$pane" && fail "status pane $pane did not change with the drop"
done
sameAs 17-dropped "${viewAt[@]}" 14-resized-again "${viewAt[@]}" 80 32 &&
    fail "the view button did not change its caption for a plain text"

# A plain text shows at once, without a password.
clickButton "${viewAt[@]}"
shotUntil 18-plain-text "the plain text is not shown" textAt 4 4
[ "$(visibleWindows)" = "$wid" ] || fail "a dialog showed for a plain text"

# --- Closed as a desktop closes it: the viewer ends by itself, and well ---------------
"$closeWindow" "$wid" || fail "no close request could be sent to the viewer"
endsWell veilpeek "its window was asked to close"
echo "screenshots in $artifacts"
