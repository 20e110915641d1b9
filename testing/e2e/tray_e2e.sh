#!/usr/bin/env bash
# Both programs' tray end to end, on a virtual X display beside the tray host, with real
# input events: minimised as a window manager is asked to (xdotool windowminimize), the
# window leaves the screen and the program's icon shows in the tray; a double click on
# the icon brings the window back, centred on the screen; the icon's menu (right click)
# shows the window again, and ends the program. Screenshots of every step go to the
# artifacts folder.
# Usage: tray_e2e.sh VEILPIC VEILPEEK TRAY-HOST ARTIFACTS-FOLDER. Exits 77 (skipped)
# without the tools.
set -euo pipefail
editor=$1
viewer=$2
host=$3
artifacts=$4
tools=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e_lib.sh
source "$tools/e2e_lib.sh"
retryOnLeakCheckCrash bash "$0" "$@"
onVirtualDisplay "$0" "$@"
# Then again beside the tray host, on that display.
if [ -z "${VEIL_E2E_TRAY:-}" ]; then
    export VEIL_E2E_TRAY=1
    exec "$tools/with_tray_host.sh" "$host" "$0" "$@"
fi

# A real display this time, whatever the test run asked for the unit tests.
export QT_QPA_PLATFORM=xcb
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
}
trap cleanup EXIT

eval "$(xdotool getdisplaygeometry --shell)" # WIDTH and HEIGHT of the screen
screenWidth=$WIDTH
screenHeight=$HEIGHT
strip=$(findWindow 5 --name '^veil tray host$')
[ -n "$strip" ] || fail "the tray host's strip is not on the screen"

geometry() { # window: sets gX gY gW gH, its place and size on the screen
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    gX=$X gY=$Y gW=$WIDTH gH=$HEIGHT
}
shotOf() { # name window: that window's part of the screen
    geometry "$2"
    import -window root -crop "${gW}x${gH}+${gX}+${gY}" +repage "$artifacts/$1.png"
}
# How much the strip's pixels vary: 0 while it shows its background alone.
stripSpread() {
    local value
    shotOf tray-strip-now "$strip"
    value=$(convert "$artifacts/tray-strip-now.png" -format "%[fx:standard_deviation]" info:)
    rm -f "$artifacts/tray-strip-now.png"
    case $value in *nan*) value=0 ;; esac
    echo "$value"
}
shown() { # the program's windows on the screen now, one id a line
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort || true
}
waitOff() { # window what
    local _
    for _ in $(seq 50); do
        shown | grep -qx "$1" || return 0
        sleep 0.1
    done
    fail "$2 is still on the screen"
}
waitOn() { # window what
    local _
    for _ in $(seq 50); do
        shown | grep -qx "$1" && return 0
        sleep 0.1
    done
    fail "$2 did not come back"
}
waitIcon() { # what
    local _
    for _ in $(seq 50); do
        exceeds "$(stripSpread)" 0.02 && return 0
        sleep 0.1
    done
    fail "no icon of $1 showed in the tray"
}
# The icon sits in the strip's first slot, 24 pixels a slot.
pointAtIcon() {
    geometry "$strip"
    xdotool mousemove "$((gX + 12))" "$((gY + 12))"
    sleep 0.2
}
# Where the window stands once it is centred: its outer size in the middle of the screen,
# the client area (the X window) inside the designed frame, below its caption.
checkCentred() { # window outerWidth outerHeight what
    geometry "$1"
    local left=$(((screenWidth - $2) / 2 + 3)) top=$(((screenHeight - $3) / 2 + 27))
    [ "$gX" -eq "$left" ] && [ "$gY" -eq "$top" ] ||
        fail "$4 came back at $gX,$gY, not centred at $left,$top"
}
# Minimised as a window manager is asked to: the program puts itself into the tray.
minimise() { # window what
    xdotool windowminimize "$1"
    waitOff "$1" "$2 after minimising"
    waitIcon "$2"
}
# The tray menu: the one window of the program's that shows after a right click on the
# icon, beside the icon's own.
openTrayMenu() { # name what: sets menu
    local before _ new
    before=$(shown)
    pointAtIcon
    xdotool click 3
    for _ in $(seq 30); do
        new=$(comm -13 <(echo "$before") <(shown))
        [ -n "$new" ] && break
        sleep 0.1
    done
    [ -n "$new" ] || fail "the tray menu of $2 did not open"
    [ "$(wc -l <<<"$new")" -eq 1 ] || fail "more than one window opened with the tray menu of $2: $new"
    menu=$new
    sleep 0.3
    shotOf "$1" "$menu"
}
chooseItem() { # index (0 or 1) of the menu's two items
    geometry "$menu"
    xdotool mousemove "$((gX + gW / 2))" "$((gY + gH * (2 * $1 + 1) / 4))"
    sleep 0.2
    xdotool click 1
}

trayOf() { # name program title outerWidth outerHeight
    local name=$1 program=$2 title=$3 outerWidth=$4 outerHeight=$5 wid _
    exceeds "$(stripSpread)" 0.02 && fail "the tray is not empty before $title starts"
    "$program" &
    pid=$!
    wid=$(findWindow 20 --onlyvisible --name "^$title\$")
    [ -n "$wid" ] || fail "no $title window appeared"
    sleep 0.5
    import -window root "$artifacts/$name-1-started.png"

    minimise "$wid" "$title"
    # The tip shows while the pointer rests on the icon.
    pointAtIcon
    sleep 1.5
    import -window root "$artifacts/$name-2-in-tray.png"

    # A double click on the icon: the window is back, in the middle of the screen.
    xdotool click --repeat 2 --delay 120 1
    waitOn "$wid" "$title after a double click on its icon"
    sleep 0.3
    checkCentred "$wid" "$outerWidth" "$outerHeight" "$title"
    import -window root "$artifacts/$name-3-back.png"
    exceeds "$(stripSpread)" 0.02 || fail "the icon of $title left the tray as the window came back"

    # The tray menu's first item shows the window.
    minimise "$wid" "$title"
    openTrayMenu "$name-4-tray-menu" "$title"
    chooseItem 0
    waitOn "$wid" "$title after the tray menu's show item"
    checkCentred "$wid" "$outerWidth" "$outerHeight" "$title"

    # Its second ends the program, and the icon goes with it.
    minimise "$wid" "$title"
    openTrayMenu "$name-5-tray-menu-again" "$title"
    chooseItem 1
    endsWell "$title" "the tray menu's exit item"
    for _ in $(seq 30); do
        exceeds "$(stripSpread)" 0.02 || break
        sleep 0.1
    done
    exceeds "$(stripSpread)" 0.02 && fail "the icon of $title stayed in the tray after it ended"
    import -window root "$artifacts/$name-6-ended.png"
}

trayOf veilpic "$editor" Veilpic 710 479
trayOf veilpeek "$viewer" Veilpeek 636 556
echo "screenshots in $artifacts"
