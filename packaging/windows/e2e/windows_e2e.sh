#!/usr/bin/env bash
# Veilpic.exe and Veilpeek.exe end to end under Wine, on a virtual X display of the
# test's own, driven by real input events: the editor opens a picture through
# 菜单 > 加入图片 and the system's file dialog, takes a Chinese text, seals it with a
# password and saves; the Linux veil reads the file; the viewer opens it, shows the
# text after the password, shows it beside the picture in a smaller and a larger window
# and over it again (every control inside the client area, the scroll bar whole), and
# its edit button starts the editor on the same picture; last, the viewer is started on
# the picture's name, as Explorer starts it on a file dropped on its icon.
# Each program is closed while the system's menu loop tracks its menu bar, which must
# end it at once. A screenshot of the whole screen at each step goes to the artifacts
# folder.
#
# Usage: windows_e2e.sh VEILPIC.EXE VEILPEEK.EXE ARTIFACTS-FOLDER BUILD-FOLDER
# $VEIL_LINUX_VEIL names the Linux veil. Exits 77 (skipped) without it or without the
# tools for a virtual display.
#
# Wine runs as for the other Windows tests (WINEDEBUG=-all, the Chinese locale made in
# the build folder, LANG=zh_CN.UTF-8), but in a prefix of its own, BUILD/wine-e2e: a
# Wine prefix's desktop process draws on the display it was started with, and the
# shared prefix's may have none. There Wine draws the windows' frames itself
# ("Decorated"=N): with no window manager on the display, a window's X geometry is then
# its whole outer size, title bar included, as on Windows.
set -euo pipefail
editorExe=$1
viewerExe=$2
artifacts=$3
build=$4
top=$(cd "$(dirname "$0")/../../.." && pwd)

# fail, exceeds, typeSlowly, onVirtualDisplay, bindKeys and retryOnce, as the Linux
# end-to-end tests use them.
# shellcheck source-path=SCRIPTDIR source=../../../testing/e2e/e2e_lib.sh
source "$top/testing/e2e/e2e_lib.sh"
closeWindow=$top/testing/e2e/close_window.py

linuxVeil=${VEIL_LINUX_VEIL:-}
if [ -z "$linuxVeil" ]; then
    echo "skipped: no Linux veil to read the editor's file (configure with -DVEIL_LINUX_VEIL=PATH)"
    exit 77
fi
[ -x "$linuxVeil" ] || fail "VEIL_LINUX_VEIL=$linuxVeil is not a program"
for tool in wine wineserver localedef xmodmap; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed (scripts/install-windows-deps)"; exit 77; }
done
onVirtualDisplay bash "$0" "$@"
retryOnce bash "$0" "$@"

export WINEPREFIX=$build/wine-e2e WINEDEBUG=-all LANG=zh_CN.UTF-8 LOCPATH=$build/locale
if [ ! -d "$LOCPATH/zh_CN.UTF-8" ]; then # as scripts/test-windows makes it
    mkdir -p "$LOCPATH"
    localedef -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8.tmp.$$"
    mv -T "$LOCPATH/zh_CN.UTF-8.tmp.$$" "$LOCPATH/zh_CN.UTF-8" 2>/dev/null || rm -rf "$LOCPATH/zh_CN.UTF-8.tmp.$$"
fi

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch=$(mktemp -d)
serverStarted=
cleanup() {
    # Ends the prefix's programs and its server: the prefix is this test's alone.
    if [ -n "$serverStarted" ]; then
        wineserver -k 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# A server left by an earlier run on another display would draw nowhere.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
mkdir -p "$WINEPREFIX"
wineserver -p
serverStarted=1
if [ ! -f "$WINEPREFIX/system.reg" ]; then # made once, about 10 s; no Mono or Gecko
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init </dev/null >/dev/null 2>&1
fi
"$top/scripts/wine-fonts" "$WINEPREFIX"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 ||
    fail "could not tell Wine to draw the window frames"

# The programs side by side with the guide, in a folder whose name has a space and
# Chinese: the viewer starts the editor from its own folder, and the hand-off file
# lies there.
programs="$scratch/Veil 程序"
mkdir -p "$programs"
cp "$editorExe" "$programs/Veilpic.exe"
cp "$viewerExe" "$programs/Veilpeek.exe"
cp "$(dirname "$editorExe")/veil-guide.html" "$programs/" 2>/dev/null || true
handoff=$programs/st.tmp

windowsPath() { # the Windows name of a path on this machine (Wine's drive Z: is /)
    printf 'Z:%s' "${1//\//\\}"
}
shot() { # name: the whole screen
    import -window root "$artifacts/$1.png"
}
pixel() { # name x y (screen): the colour there as r,g,b
    convert "$artifacts/$1.png" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
spread() { # name x y w h (screen): how much the pixels there vary
    local value
    value=$(convert "$artifacts/$1.png" -crop "$4x$5+$2+$3" +repage -format "%[fx:standard_deviation]" info:)
    case $value in *nan*) value=0 ;; esac
    echo "$value"
}
darkAt() { # name x y (screen)
    local r g b
    IFS=, read -r r g b <<<"$(pixel "$@")"
    [ "$r" -lt 60 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]
}
# A busy program draws late: the screen is taken again until the check holds, 5 s at
# most. The check's first argument is the screenshot's name.
shown() { # check name args...
    local _
    for _ in $(seq 25); do
        shot "$2"
        "$@" && return 0
        sleep 0.2
    done
    return 1
}
hasText() { # name x y w h (screen): something drawn there
    exceeds "$(spread "$@")" 0.05
}
# Whether two places, in one shot or two, show the same pixels (1 % may differ a little).
sameAs() { # name x y other x y w h (screen)
    local count
    convert "$artifacts/$1.png" -crop "$7x$8+$2+$3" +repage "$scratch/one.png"
    convert "$artifacts/$4.png" -crop "$7x$8+$5+$6" +repage "$scratch/other.png"
    count=$(compare -metric AE -fuzz 3% "$scratch/one.png" "$scratch/other.png" null: 2>&1 >/dev/null || true)
    count=${count%% *}
    [[ $count =~ ^[0-9.e+]+$ ]] || fail "$1 and $4 could not be compared: $count"
    awk -v count="$count" -v all="$(($7 * $8))" 'BEGIN { exit !(count * 100 <= all) }'
}
waitWindow() { # title: the id of the window shown with that title, within 20 s
    local found
    found=$(findWindow 20 --onlyvisible --name "^$1\$")
    [ -n "$found" ] || fail "no window titled $1 appeared"
    echo "$found"
}
visibleWindows() { # the ids of every window shown, untitled ones too, sorted
    xdotool search --onlyvisible --name '' 2>/dev/null | sort
}
waitGone() { # window what: fails unless the window leaves the screen within 5 s
    local _
    for _ in $(seq 25); do
        visibleWindows | grep -qx "$1" || return 0
        sleep 0.2
    done
    fail "$2 is still shown"
}
place() { # window: its X, Y, WIDTH and HEIGHT into the caller's variables
    eval "$(xdotool getwindowgeometry --shell "$1")"
}
# Coordinates in a window's client area, on the screen: below Wine's title bar (and
# the window's border) and the menu bar.
at() { # x y
    echo "$((X + border + $1)) $((Y + clientTop + $2))"
}
clickAt() { # x y (client)
    # shellcheck disable=SC2046 # two numbers
    xdotool mousemove $(at "$1" "$2") click 1
    sleep 0.4
}
menuAt() { # x of a menu's title in the bar
    xdotool mousemove "$((X + border + $1))" "$((Y + clientTop - 10))" click 1
    sleep 0.6
}
# The system's file dialog, answered with the picture's Windows path typed into its
# name box, which has the focus. Typed with a small delay: the name box completes
# names as they are typed.
answerFileDialog() { # title path shot-name
    local dialog
    dialog=$(waitWindow "$1")
    sleep 0.5
    shot "$3"
    xdotool type --delay 40 "$(windowsPath "$2")"
    sleep 0.3
    xdotool key Return
    waitGone "$dialog" "the file dialog $1"
    sleep 0.8
}
endedWithin() { # pid what [seconds]: fails unless the process ends within 10 s (or as said)
    local _ limit=${3:-10}
    for _ in $(seq $((limit * 10))); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    fail "$2 still runs $limit s after its window was asked to close"
}
newWindowOfSize() { # shown-before width height: a window shown since, of that size, within 10 s
    local id _
    for _ in $(seq 50); do
        for id in $(comm -13 <(echo "$1") <(visibleWindows)); do
            if [ "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' ')" = \
                "WIDTH=$2 HEIGHT=$3 " ]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.2
    done
}
# A close request while the system's menu loop tracks the window's menu bar ends the
# program as at any other time: at once, with status 0.
closedFromMenuLoop() { # window pid what keys...: the menu 菜单 clicked open, then the keys
    local window=$1 pid=$2 what=$3
    shift 3
    menuAt 22
    [ $# -eq 0 ] || xdotool key "$@"
    sleep 0.4
    "$closeWindow" "$window" || fail "no close request could be sent to $what"
    endedWithin "$pid" "$what" 2
    wait "$pid" || fail "$what ended with status $? after its window closed"
}

# The picture: a gradient with a dark block, made here.
picture="$scratch/holiday photo.jpg"
convert -size 400x300 gradient:'#1e4d8c-#f2c14e' -fill '#202020' -draw "rectangle 150,100 250,200" \
    -quality 90 "$picture"
cp "$picture" "$scratch/original.jpg"
# Six characters outside ASCII in all: Wine types no more bound keys than that (bindKeys).
text="图片后面的话 hidden words"
password="s3cret的"
bindKeys "$text" "$password"

# --- The editor: open, type, seal, save ------------------------------------------------
wine "$programs/Veilpic.exe" >/dev/null 2>&1 &
editorPid=$!
editor=$(waitWindow Veilpic)
sleep 1
place "$editor"
# The designed outer size at the designed place; a fixed border of 3, the client area
# 42 below the top (title bar and menu bar) under Wine's default metrics.
[ "$X,$Y,$WIDTH,$HEIGHT" = "50,50,710,479" ] || fail "the editor's window is ${WIDTH}x$HEIGHT at $X,$Y, not 710x479 at 50,50"
border=3
clientTop=42
shot 01-editor-started
# The picture buttons below the text box: save, save as, clear, export.
for button in "344 338 80 30" "424 338 80 30" "512 338 80 30" "640 338 56 30"; do
    read -r bx by bw bh <<<"$button"
    # shellcheck disable=SC2046
    exceeds "$(spread 01-editor-started $(at "$bx" "$by") "$bw" "$bh")" 0.05 || fail "no picture button at $bx,$by"
done

menuAt 22
shot 02-editor-menu
clickAt 46 11 # 加入图片
answerFileDialog 选择文件 "$picture" 03-editor-file-dialog
# The picture is fitted into the canvas (328 x 399 at 0, 1): its dark block in the middle.
# shellcheck disable=SC2046
shown darkAt 04-editor-picture-opened $(at 164 200) || fail "the opened picture is not in the editor's canvas"

clickAt 500 150
typeSlowly "$text"
# shellcheck disable=SC2046
shown hasText 05-editor-text-typed $(at 340 36) 300 16 || fail "no text in the editor's text box"

clickAt 346 391 # encryptCheck
clickAt 520 390 # passwordBox
typeSlowly "$password"
sleep 0.3
shot 06-editor-password-typed
clickAt 384 353 # saveButton
sealedInto() { # picture original
    python3 - "$1" "$2" <<'PY'
import sys
saved = open(sys.argv[1], "rb").read()
original = open(sys.argv[2], "rb").read()
assert saved.startswith(original + b"%"), "not the picture followed by one sealed trailer"
assert saved.endswith(b"&*?*"), "no sealed mark at the end: %r" % saved[-8:]
PY
}
for _ in $(seq 25); do
    sealedInto "$picture" "$scratch/original.jpg" 2>/dev/null && break
    sleep 0.2
done
shot 07-editor-saved
sealedInto "$picture" "$scratch/original.jpg" || fail "the editor did not seal the text into the picture"

# --- The Linux veil reads it ---------------------------------------------------------
[ "$("$linuxVeil" info "$picture")" = "sealed	$picture" ] || fail "the Linux veil does not see a sealed text"
shown=$(printf '%s\n' "$password" | "$linuxVeil" show --password-stdin "$picture") ||
    fail "the Linux veil could not open what Veilpic.exe sealed"
[ "$shown" = "$text" ] || fail "the Linux veil read back '$shown'"

# --- The about window, then a close request from the menu loop --------------------
# 帮助 > 关于, by the keyboard from the open 菜单: the about window closes by its own
# close request, and the editor goes on. (While it is up, Wine refuses a close request
# for the editor's window, which the about window disables, as Windows does.)
shown=$(visibleWindows)
menuAt 22
xdotool key Right Return
about=$(newWindowOfSize "$shown" 375 254)
[ -n "$about" ] || fail "帮助 > 关于 showed no about window"
sleep 0.5
shot 07b-editor-about
"$closeWindow" "$about" || fail "no close request could be sent to the about window"
waitGone "$about" "the about window"
kill -0 "$editorPid" 2>/dev/null || fail "Veilpic.exe ended when its about window closed"
sleep 0.5
# 菜单 opened, then closed with Escape: its title stays highlighted, the window in the
# menu loop.
closedFromMenuLoop "$editor" "$editorPid" Veilpic.exe Escape

# --- The viewer: open, the password, the text, then the hand-off ----------------------
rm -f "$handoff"
wine "$programs/Veilpeek.exe" >/dev/null 2>&1 &
viewerPid=$!
viewer=$(waitWindow Veilpeek)
sleep 1
place "$viewer"
[ "$X,$Y,$WIDTH,$HEIGHT" = "50,50,636,556" ] || fail "the viewer's window is ${WIDTH}x$HEIGHT at $X,$Y, not 636x556 at 50,50"
border=4 # a sizing border
clientTop=42
shot 08-viewer-started
for button in 146 250 354 458; do
    # shellcheck disable=SC2046
    exceeds "$(spread 08-viewer-started $(at "$button" 429) 80 32)" 0.05 || fail "no picture button at $button,429"
done

menuAt 22
shot 09-viewer-menu
clickAt 46 10 # 打开
answerFileDialog 打开 "$picture" 10-viewer-file-dialog
# The 400 x 300 picture unscaled in the middle of the 630 x 420 canvas.
# shellcheck disable=SC2046
shown darkAt 11-viewer-sealed-opened $(at 315 210) || fail "the opened picture is not in the viewer's canvas"

clickAt 394 445 # viewButton, 解密
dialog=$(waitWindow 解密数据)
sleep 0.5
shot 12-viewer-password-dialog
typeSlowly "$password"
sleep 0.3
shot 13-viewer-password-typed
xdotool key Return
waitGone "$dialog" "the password dialog"
# The text over the picture: the canvas's middle is white, its first line has text.
textOverPicture() { # name
    # shellcheck disable=SC2046
    ! darkAt "$1" $(at 315 210) && hasText "$1" $(at 4 4) 180 14
}
shown textOverPicture 14-viewer-text-shown || fail "the text is not shown over the picture"

# --- The viewer's layouts: beside the picture, smaller, larger, over it again ------------
# Each control ends at the client area's right edge at the latest (a sizing border of
# 4 leaves 8 less than the outer width): the text box's scroll bar stands whole there,
# its top as in the first window, where the box was ended at the edge as well.
clientWidth() {
    echo $((WIDTH - 2 * border))
}
firstScrollBar=$(($(clientWidth) - 18))
scrollBarAtEdge() { # name
    # shellcheck disable=SC2046
    sameAs "$1" $(at $(($(clientWidth) - 18)) 0) 14-viewer-text-shown $(at "$firstScrollBar" 0) 18 18
}
viewerSized() { # width height: the viewer's outer size, once it has it
    local _
    xdotool windowsize "$viewer" "$1" "$2"
    for _ in $(seq 25); do
        place "$viewer"
        [ "$WIDTH,$HEIGHT" = "$1,$2" ] && sleep 0.5 && return 0
        sleep 0.2
    done
    fail "the viewer did not take the size $1 x $2"
}
layoutItem() { # how many rows down from the first item of 菜单 > 设置: 0 over, 1 beside
    menuAt 22
    # 打开, 编辑, then 设置, whose submenu opens on its first item.
    xdotool key Down Down Down Right
    [ "$1" -eq 0 ] || xdotool key Down
    xdotool key Return
    sleep 0.6
}
buttonAt() { # name x y (client): a picture button there
    # shellcheck disable=SC2046
    exceeds "$(spread "$1" $(at "$2" "$3") 80 32)" 0.05
}
# The picture's canvas 630 wide from the table, 200 of it taken: the text at 430.
layoutItem 1
textBeside() { # name x: the text column starts at x
    # shellcheck disable=SC2046
    hasText "$1" $(at $(($2 + 4)) 4) 120 14 && ! hasText "$1" $(at 4 4) 120 14
}
shown textBeside 14b-viewer-side-by-side 430 || fail "the text is not shown beside the picture"
scrollBarAtEdge 14b-viewer-side-by-side || fail "the scroll bar is cut off beside the picture"
# Smaller: the picture W - 200 = 340 wide, the buttons from W / 2 - 179 = 91 at H - 121.
viewerSized 540 460
shown textBeside 14c-viewer-smaller 340 || fail "the text is not at 340 in a smaller window"
scrollBarAtEdge 14c-viewer-smaller || fail "the scroll bar is cut off in a smaller window"
buttonAt 14c-viewer-smaller 91 339 || fail "no open button at 91, 339 in a smaller window"
# Larger: the picture 600 wide, the text right of it.
viewerSized 800 600
shown textBeside 14d-viewer-larger 600 || fail "the text is not at 600 in a larger window"
scrollBarAtEdge 14d-viewer-larger || fail "the scroll bar is cut off in a larger window"
buttonAt 14d-viewer-larger 221 479 || fail "no open button at 221, 479 in a larger window"
# Over the picture again: picture and text as wide as the window, ended at the edge.
layoutItem 0
shown textOverPicture 14e-viewer-over-again || fail "the text is not over the picture again"
scrollBarAtEdge 14e-viewer-over-again || fail "the scroll bar is cut off over the picture"
# The design size: the designed places, nothing cut; the text box 619 wide.
viewerSized 636 556
shown textOverPicture 14f-viewer-design-size || fail "the text is not over the picture at the design size"
# shellcheck disable=SC2046
sameAs 14f-viewer-design-size $(at $((619 - 18)) 0) 14-viewer-text-shown $(at "$firstScrollBar" 0) 18 18 ||
    fail "the text box is not 619 wide at the design size"
buttonAt 14f-viewer-design-size 139 435 || fail "no open button at 139, 435 at the design size"

clickAt 290 445 # editButton, 编辑: the editor starts on the same picture
for _ in $(seq 50); do
    others=$(xdotool search --onlyvisible --name '^Veilpic$' 2>/dev/null || true)
    [ -n "$others" ] && break
    sleep 0.2
done
[ -n "$others" ] || fail "the edit button started no editor"
editor=$(head -n 1 <<<"$others")
editorPid=$(xdotool getwindowpid "$editor" 2>/dev/null || true)
place "$editor"
border=3
clientTop=42
# Locked until the password is given again: the picture shown, the unlock button there.
handedOver() {
    shot 15-handoff-editor
    # shellcheck disable=SC2046
    darkAt 15-handoff-editor $(at 164 200) &&
        exceeds "$(spread 15-handoff-editor $(at 652 379) 48 24)" 0.05
}
for _ in $(seq 25); do
    handedOver && break
    sleep 0.2
done
handedOver || fail "the editor does not show the handed-over picture locked (see 15-handoff-editor.png)"
[ -e "$handoff" ] && fail "the editor left the hand-off file"
xdotool search --onlyvisible --name '^Veilpeek$' | grep -qx "$viewer" || fail "the viewer's window went when the editor came"

"$closeWindow" "$editor" || fail "no close request could be sent to the handed-over editor"
waitGone "$editor" "the handed-over editor"
[ -z "$editorPid" ] || endedWithin "$editorPid" "the handed-over Veilpic.exe"
# With its menu 菜单 open.
place "$viewer"
border=4
clientTop=42
closedFromMenuLoop "$viewer" "$viewerPid" Veilpeek.exe
cmp -s "$picture" "$scratch/original.jpg" && fail "the picture lost its text"

# --- Started on a picture, as Explorer starts it on a file dropped on the .exe ----------
# A relative Chinese name with a space, in the folder it is started in: not the
# programs' folder, which the runtime makes the current one.
cp "$picture" "$scratch/假期 照片.jpg"
(cd "$scratch" && exec wine "$programs/Veilpeek.exe" "假期 照片.jpg" >/dev/null 2>&1) &
startedPid=$!
started=$(waitWindow Veilpeek)
sleep 1
place "$started"
border=4
clientTop=42
# shellcheck disable=SC2046
shown darkAt 16-viewer-started-on-a-picture $(at 315 210) ||
    fail "Veilpeek.exe started on a picture does not show it (see 16-viewer-started-on-a-picture.png)"
"$closeWindow" "$started" || fail "no close request could be sent to the viewer started on a picture"
endedWithin "$startedPid" "Veilpeek.exe started on a picture"
echo "screenshots in $artifacts"
