#!/usr/bin/env bash
# Package.deb: makes the Debian package from a build, checks that it holds what a
# desktop looks for where it looks (and nothing else), extracts it into a scratch root
# and runs the installed programs from there:
# - veil seals and shows a text from the installed path;
# - on a virtual display, as a user who cannot write the programs' folder (as after a
#   system-wide install): the viewer opens a picture, its about window's guide is the
#   installed share/veil one, and its edit button hands the picture to the installed
#   editor through the user's own folder, which the editor takes it from;
# - "Open with" as a desktop does it: with the viewer made that user's default for
#   JPEG and the editor for BMP, `gio open` starts the installed viewer on a JPEG and
#   the installed editor on a BMP, each showing the picture.
# Usage: package_test.sh BUILD-FOLDER VERSION WORK-FOLDER.
# Exits 77 (skipped) without the tools.
set -euo pipefail
build=$1
version=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)

for tool in cpack dpkg dpkg-deb dpkg-shlibdeps readelf setpriv gio xdg-mime; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (Debian: cmake, dpkg-dev, binutils, util-linux, libglib2.0-bin, xdg-utils)"
        exit 77
    fi
done
# The helpers the programs' end-to-end tests share: the virtual display, clicks.
# shellcheck source=../../testing/e2e/e2e_lib.sh
source "$top/testing/e2e/e2e_lib.sh"
onVirtualDisplay "$0" "$@"

closeWindow=$top/testing/e2e/close_window.py
scratch=$(mktemp -d)
viewerPid=
openedPids=
cleanup() {
    local pid
    for pid in $viewerPid $openedPids $(editorsShown); do
        kill "$pid" 2>/dev/null || true
    done
    # The programs' folder may have been made read-only for a user who is not root.
    chmod -R u+w "$scratch" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# --- The package ---------------------------------------------------------------------
# The work folder keeps the package, cpack's log and a screenshot of each state.
rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack could not make the package"; }
arch=$(dpkg --print-architecture)
deb=$work/veil_${version}_$arch.deb
[ -f "$deb" ] || fail "no $deb (see $work/cpack.log)"
echo "package: $deb, $(stat -c %s "$deb") bytes"

# The icon theme's sizes: what menus, docks and HiDPI screens ask for.
iconSizes="16 24 32 48 64 128 256"
# Exactly these files, root's, world-readable, the programs executable: the desktop
# finds entries in share/applications, icons in the hicolor theme, components in
# share/metainfo; the about windows find the guide in share/veil. No test tool, library
# or header comes along.
expected=$(
    for program in veil veilpeek veilpic; do
        echo "-rwxr-xr-x root/root ./usr/bin/$program"
    done
    for program in veilpeek veilpic; do
        echo "-rw-r--r-- root/root ./usr/share/applications/$program.desktop"
        for size in $iconSizes; do
            echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x$size/apps/$program.png"
        done
        echo "-rw-r--r-- root/root ./usr/share/metainfo/org.veil.$program.metainfo.xml"
    done
    echo "-rw-r--r-- root/root ./usr/share/veil/veil-guide.html"
)
contents=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' <<<"$contents" | sort)
if [ "$files" != "$(sort <<<"$expected")" ]; then
    diff <(sort <<<"$expected") <(echo "$files") || true
    fail "the package does not hold exactly the files expected (< expected, > found)"
fi
folders=$(awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") { print }' <<<"$contents")
[ -z "$folders" ] || fail "folders not root's or not 755: $folders"

field() { # name: that field of the package's control file
    dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = veil ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture)"
[ "$(field Section)" = graphics ] || fail "section $(field Section)"
[ "$(field Maintainer)" = "Veil developers" ] || fail "maintainer $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no description"
depends=$(field Depends)
echo "Depends: $depends"
# One package name a line, without versions or alternatives' bars.
dependNames=$(sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends")
# The libraries the programs link (found by dpkg-shlibdeps), and what they load or
# read at run time: the CJK font, Qt's Chinese dialogs, the sound decoder's elements.
for needed in libc6 libstdc++6 libcrypto++8 libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 \
    fonts-wqy-microhei fonts-noto-color-emoji qt6-translations-l10n gstreamer1.0-plugins-good; do
    grep -qxF "$needed" <<<"$dependNames" || fail "Depends lacks $needed"
done

# --- Extracted into a scratch root -----------------------------------------------------
root=$scratch/root
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
# Every user may walk down to the programs, as to /usr.
chmod 755 "$scratch" "$root"

# What the desktop reads, as installed.
"$here/validate.sh" "$root"/usr/share/applications/*.desktop "$root"/usr/share/metainfo/*.xml ||
    fail "an installed desktop entry or component does not validate"
# Each entry starts an installed program and names an installed icon; each component
# names an installed entry and program.
for entry in "$root"/usr/share/applications/*.desktop; do
    exec=$(sed -n 's/^Exec=//p' "$entry")
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$root/usr/bin/${exec%% *}" ] || fail "$(basename "$entry") starts $exec, which is not in usr/bin"
    for size in $iconSizes; do
        png=$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
        [ -f "$png" ] || fail "$(basename "$entry") names icon $icon, which has no $size px picture"
        [ "$(identify -format '%wx%h' "$png")" = "${size}x$size" ] ||
            fail "$png is $(identify -format '%wx%h' "$png"), not ${size}x$size"
    done
done
for component in "$root"/usr/share/metainfo/*.xml; do
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$component")
    binary=$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$component")
    [ -f "$root/usr/share/applications/$launchable" ] || fail "$(basename "$component") names $launchable"
    [ -x "$root/usr/bin/$binary" ] || fail "$(basename "$component") names program $binary"
done
# Nothing points back into the build.
for program in veil veilpeek veilpic; do
    if readelf -d "$root/usr/bin/$program" | grep -qE 'RPATH|RUNPATH'; then
        fail "$program carries a library search path: $(readelf -d "$root/usr/bin/$program" | grep -E 'RPATH|RUNPATH')"
    fi
done

# --- veil from the installed path ----------------------------------------------------------
pictures=$scratch/pictures
mkdir -p "$pictures"
chmod 755 "$pictures"
veil=$root/usr/bin/veil
"$veil" --help | grep -q '^Usage: veil COMMAND' || fail "installed veil --help"
[ "$("$veil" --version)" = "veil $(field Version)" ] || fail "installed veil --version"
# A dark picture: wherever a program's canvas shows it, its middle is dark.
picture=$pictures/handed.jpg
convert -size 300x200 xc:'#202020' -quality 90 "$picture"
cp "$picture" "$pictures/sealed.jpg"
printf 'pass 钥\n' | "$veil" hide "$pictures/sealed.jpg" --text "藏在图片后面的话" --password-stdin ||
    fail "installed veil could not seal a text"
[ "$("$veil" info "$pictures/sealed.jpg")" = "sealed	$pictures/sealed.jpg" ] || fail "installed veil info"
[ "$(printf 'pass 钥\n' | "$veil" show "$pictures/sealed.jpg" --password-stdin)" = "藏在图片后面的话" ] ||
    fail "installed veil did not show the sealed text"
"$veil" hide "$picture" --text "handed over" || fail "installed veil could not hide a plain text"
chmod 644 "$picture"

# --- The windowed programs as a user who cannot write their folder ----------------------
# Root writes anywhere it likes, so root runs them as another user (nobody), for whom the
# root-owned usr/bin is what /usr/bin is for everyone; anyone else extracted a folder of
# their own, so it is made read-only for them.
home=$scratch/home
mkdir -p "$home/runtime" "$home/bin"
chmod 700 "$home/runtime"
# The display's key, readable by that user.
cp "${XAUTHORITY:?}" "$home/.Xauthority"
# The about window opens the guide with the desktop's opener (xdg-open); this one only
# notes the address.
cat >"$home/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$home/opened"
EOF
chmod 755 "$home/bin/xdg-open"
if [ "$(id -u)" -eq 0 ]; then
    asUser=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
    chown -R 65534:65534 "$home"
else
    asUser=()
    chmod a-w "$root/usr/bin"
fi
# As that user, with only a desktop session's environment; each step execs the next, so
# a program started in the background keeps the process id it is started with.
run=("${asUser[@]}" env -i HOME="$home" XDG_RUNTIME_DIR="$home/runtime" DISPLAY="$DISPLAY"
    XAUTHORITY="$home/.Xauthority" PATH="$home/bin:/usr/bin:/bin" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb)
"${run[@]}" test -w "$root/usr/bin" && fail "the programs' folder can be written by the user running them"
"${run[@]}" test -w "$home/runtime" || fail "the user's own folder cannot be written by its user"
"${run[@]}" test -r "$picture" || fail "the picture cannot be read by the user"

"${run[@]}" "$root/usr/bin/veilpeek" &
viewerPid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Veilpeek$' | head -n 1)
[ -n "$wid" ] || fail "no veilpeek window appeared"
[ "$(readlink "/proc/$viewerPid/exe")" = "$root/usr/bin/veilpeek" ] || fail "the viewer is not the installed one"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The client area is 506 high below Qt's menu bar (as in the viewer's own test).
menu=$((HEIGHT - 506))
if [ "$menu" -le 10 ] || [ "$menu" -ge 40 ]; then
    fail "menu bar height $menu out of range"
fi
top=$((Y + menu))

geometry() { # window: its left, top, width and height on the screen
    xdotool getwindowgeometry --shell "$1" |
        awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'
}
waitWindow() { # title: the id of the window that shows with that title, within 20 s
    local found
    found=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
    [ -n "$found" ] || fail "no window titled $1 appeared"
    echo "$found"
}
darkAt() { # window x y (in the window): the pixel there is dark
    local windowX windowY r g b
    read -r windowX windowY _ <<<"$(geometry "$1")"
    import -window root -crop "1x1+$((windowX + $2))+$((windowY + $3))" +repage "$scratch/pixel.png"
    IFS=, read -r r g b <<<"$(convert "$scratch/pixel.png" -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:)"
    [ "$r" -lt 60 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]
}
waitDark() { # window x y what: within 5 s
    local _
    for _ in $(seq 25); do
        darkAt "$1" "$2" "$3" && return 0
        sleep 0.2
    done
    fail "$4"
}

# A menu's item: the title clicked, then the item below it. A busy machine may draw the
# menu after the click on the item went by, so a try that brought nothing is closed and
# made again.
menuItem() { # title-x item-x item-y check: check tells whether the item acted
    local _
    for _ in 1 2 3; do
        xdotool mousemove "$((X + $1))" "$((Y + menu / 2))" click 1
        sleep 0.6
        click "$2" "$3"
        for _ in $(seq 15); do
            "$4" && return 0
            sleep 0.2
        done
        xdotool key Escape
        sleep 0.3
        xdotool key Escape
        sleep 0.3
    done
    return 1
}
otherWindow() { # the viewer's one window besides its main window, when there is one
    local others
    others=$(xdotool search --onlyvisible --pid "$viewerPid" 2>/dev/null | grep -vx "$wid" || true)
    [ -n "$others" ] && [ "$(wc -l <<<"$others")" -eq 1 ] && echo "$others"
}
openDialogShown() {
    xdotool search --onlyvisible --name '^打开$' >/dev/null 2>&1
}
aboutShown() { # not the menu still open: the about window is 369 wide (375 designed)
    local window width
    window=$(otherWindow) || return 1
    read -r _ _ width _ <<<"$(geometry "$window")"
    [ "$width" -eq 369 ]
}

# 菜单 > 打开, the file dialog answered with the picture's path.
menuItem 22 50 10 openDialogShown || fail "菜单 > 打开 showed no file dialog"
dialog=$(waitWindow 打开)
sleep 0.5
xdotool type --delay 15 "$picture"
xdotool key Return
for _ in $(seq 25); do
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$dialog" || break
    sleep 0.2
done
# The picture in the middle of the canvas.
waitDark "$wid" 315 $((menu + 210)) "the viewer does not show the picture"
import -window root "$work/1-viewer-opened.png"

# 帮助 > 关于: the about window's label opens the installed guide.
menuItem 60 70 11 aboutShown || fail "帮助 > 关于 showed no about window (or more than one window)"
about=$(otherWindow)
sleep 0.5
read -r aboutX aboutY _ <<<"$(geometry "$about")"
# The label lies at 64, 96, 240 x 72: pressed in its middle.
xdotool mousemove "$((aboutX + 184))" "$((aboutY + 132))" click 1
for _ in $(seq 25); do
    [ -s "$home/opened" ] && break
    sleep 0.2
done
import -window root "$work/2-about.png"
[ -s "$home/opened" ] || fail "pressing the about window's label opened nothing"
[ "$(cat "$home/opened")" = "file://$root/usr/share/veil/veil-guide.html" ] ||
    fail "the about window opened $(cat "$home/opened"), not the installed guide"
"$closeWindow" "$about" || fail "no close request could be sent to the about window"
sleep 0.5

# The edit button hands the picture over: the hand-off file cannot go beside the
# programs, so it goes into the user's own folder, where the installed editor takes it.
click 290 445
editorWid=$(waitWindow Veilpic)
editorPid=$(xdotool getwindowpid "$editorWid")
[ "$(readlink "/proc/$editorPid/exe")" = "$root/usr/bin/veilpic" ] || fail "the editor started is not the installed one"
[ "$(stat -c %u "/proc/$editorPid")" = "$("${run[@]}" id -u)" ] || fail "the editor does not run as the viewer's user"
read -r _ _ _ editorHeight <<<"$(geometry "$editorWid")"
# The editor's canvas (328 wide, below a menu bar over its 429 high client area) shows
# the picture in its middle.
waitDark "$editorWid" 164 $((editorHeight - 429 + 200)) "the editor does not show the handed-over picture"
import -window root "$work/3-handed-over.png"
[ -d "$home/runtime/veil" ] || fail "no user's own folder was made"
for _ in $(seq 25); do
    [ -e "$home/runtime/veil/st.tmp" ] || break
    sleep 0.2
done
[ -e "$home/runtime/veil/st.tmp" ] && fail "the editor left the hand-off file in the user's folder"
[ -e "$root/usr/bin/st.tmp" ] && fail "a hand-off file appeared in the programs' folder"
[ "$(xdotool search --onlyvisible --pid "$viewerPid" 2>/dev/null)" = "$wid" ] ||
    fail "the viewer shows another window besides its own (a refusal?)"

"$closeWindow" "$editorWid" || fail "no close request could be sent to the editor"
"$closeWindow" "$wid" || fail "no close request could be sent to the viewer"
status=0
wait "$viewerPid" || status=$?
viewerPid=
[ "$status" -eq 0 ] || fail "veilpeek ended with status $status"
# --- "Open with" ------------------------------------------------------------------------------
# The user makes the viewer the default for JPEG and the editor for BMP, as a desktop's
# "Open with" dialog does; `gio open` then starts the program on the picture, as a
# double-click does. The data folders hold the package's share/ as they hold /usr/share.
jpeg="$pictures/假期 照片.jpg"
bmp="$pictures/画 图.bmp"
convert -size 300x200 xc:'#202020' -quality 90 "$jpeg"
convert -size 300x200 xc:'#202020' "BMP3:$bmp"
chmod 644 "$jpeg" "$bmp"
mkdir -p "$home/.config" "$home/.local/share"
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$home"
fi
desktop=("${run[@]}" PATH="$home/bin:$root/usr/bin:/usr/bin:/bin" XDG_DATA_DIRS="$root/usr/share:/usr/share"
    XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config")
"${desktop[@]}" xdg-mime default veilpeek.desktop image/jpeg || fail "xdg-mime could not make the viewer the default for JPEG"
"${desktop[@]}" xdg-mime default veilpic.desktop image/bmp || fail "xdg-mime could not make the editor the default for BMP"
[ "$("${desktop[@]}" xdg-mime query default image/jpeg)" = veilpeek.desktop ] ||
    fail "the default for JPEG is $("${desktop[@]}" xdg-mime query default image/jpeg), not the viewer"

openedWith() { # picture title program height-of-client-area x y shot: its window, once it shows the picture
    local window pid menu
    "${desktop[@]}" gio open "$1" || fail "gio open $1 failed"
    window=$(waitWindow "$2")
    pid=$(xdotool getwindowpid "$window")
    openedPids="$openedPids $pid"
    [ "$(readlink "/proc/$pid/exe")" = "$root/usr/bin/$3" ] || fail "gio open $1 started $(readlink "/proc/$pid/exe")"
    [ "$(tr '\0' '\n' <"/proc/$pid/cmdline" | tail -n 1)" = "$1" ] ||
        fail "$3 was started on $(tr '\0' ' ' <"/proc/$pid/cmdline"), not on $1"
    read -r _ _ _ height <<<"$(geometry "$window")"
    menu=$((height - $4))
    waitDark "$window" "$5" $((menu + $6)) "$3 started by gio open does not show $1"
    import -window root "$work/$7.png"
    "$closeWindow" "$window" || fail "no close request could be sent to $3"
    for _ in $(seq 25); do
        [ -e "/proc/$pid" ] || return 0
        sleep 0.2
    done
    fail "$3 did not end when its window was closed"
}
openedWith "$jpeg" Veilpeek veilpeek 506 315 210 4-open-with-viewer
openedWith "$bmp" Veilpic veilpic 429 164 200 5-open-with-editor

echo "the installed package works: $deb"
