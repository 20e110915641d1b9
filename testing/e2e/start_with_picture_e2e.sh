#!/usr/bin/env bash
# Both programs started on a picture, as a shell and a desktop's "Open with" start them,
# on a virtual X display; a screenshot of each start is kept in the artifacts folder.
# - A relative name is the folder's the program was started in, not its own: the
#   programs lie in a folder of their own that holds a light picture under the name a
#   dark one has where they are started.
# - Qt's options are no options: "veilpic -platform x.bmp" is two names, refused as a
#   drop of two files is, and the editor goes on.
# - A name that is not UTF-8 names no file: the bytes C4 E3 are 你 in the stored code
#   page, and 你.jpg lies beside it, dark.
# Usage: start_with_picture_e2e.sh EDITOR VIEWER CLOSE-WINDOW ARTIFACTS-FOLDER. Exits 77
# (skipped) without the tools.
set -euo pipefail
editor=$1
viewer=$2
closeWindow=$3
artifacts=$4
# shellcheck source=e2e_lib.sh
source "$(cd "$(dirname "$0")" && pwd)/e2e_lib.sh"
onVirtualDisplay "$0" "$@"

# A real display this time, whatever the test run asked for the unit tests.
export QT_QPA_PLATFORM=xcb
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch=$(mktemp -d)
pids=
cleanup() {
    local pid
    for pid in $pids; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

programs=$scratch/programs
pictures=$scratch/pictures
mkdir -p "$programs" "$pictures"
cp "$editor" "$viewer" "$programs/"
dark() { convert -size 300x200 xc:'#202020' "$@"; }
light() { convert -size 300x200 xc:'#f4f4f4' "$@"; }
dark -quality 90 "$pictures/假期 照片.jpg"
light -quality 90 "$programs/假期 照片.jpg"
dark "BMP3:$pictures/画 图.bmp"
light "BMP3:$programs/画 图.bmp"
dark -quality 90 "$pictures/你.jpg"
dark "BMP3:$pictures/x.bmp"

# Starts a program in the pictures' folder with its arguments; sets pid.
start() { # program arguments...
    (cd "$pictures" && exec "$@") &
    pid=$!
    pids="$pids $pid"
}
# The window titled so, once shown; sets X, Y, WIDTH, HEIGHT and menu (the height above
# a client area `client` pixels high).
windowOf() { # title client what
    wid=$(findWindow 20 --onlyvisible --name "^$1\$")
    [ -n "$wid" ] || fail "no $1 window appeared: $3"
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    menu=$((HEIGHT - $2))
}
shot() { # name
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$artifacts/$1.png"
}
grey() { # name x y (client coordinates): the pixel's grey level there, 0 to 255
    convert "$artifacts/$1.png" -format "%[fx:int(255*p{$2,$(($3 + menu))}.intensity)]" info:
}
# Closes the window as a desktop does; the program must end, and end well.
closeAndEnd() { # what
    local status=0 _
    "$closeWindow" "$wid" || fail "no close request could be sent to $1"
    for _ in $(seq 25); do
        case "$(ps -o stat= -p "$pid" 2>/dev/null || true)" in "" | Z*) break ;; esac
        sleep 0.2
    done
    case "$(ps -o stat= -p "$pid" 2>/dev/null || true)" in
    "" | Z*) ;;
    *) fail "$1 did not end when its window was closed" ;;
    esac
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "$1 ended with status $status"
}

# --- Relative names, Chinese ones with spaces -------------------------------------------
# The viewer's canvas spans 630 x 420 of its 506 high client area; the editor's 328 x 399
# of 429.
start "$programs/veilpeek" "假期 照片.jpg"
windowOf Veilpeek 506 "veilpeek started on a picture"
shot 1-viewer-started-on-a-jpeg
[ "$(grey 1-viewer-started-on-a-jpeg 315 210)" -lt 60 ] ||
    fail "the viewer does not show the dark picture of the folder it was started in"
closeAndEnd "the viewer started on a picture"

start "$programs/veilpic" "画 图.bmp"
windowOf Veilpic 429 "veilpic started on a picture"
shot 2-editor-started-on-a-bmp
[ "$(grey 2-editor-started-on-a-bmp 164 200)" -lt 60 ] ||
    fail "the editor does not show the dark picture of the folder it was started in"
closeAndEnd "the editor started on a picture"

# --- Qt's options are names ----------------------------------------------------------------
start "$programs/veilpic" -platform x.bmp
box=$(findWindow 20 --onlyvisible --name '^加入文件$')
[ -n "$box" ] || fail "veilpic -platform x.bmp showed no refusal (did it end? $(kill -0 "$pid" 2>&1 || echo gone))"
eval "$(xdotool getwindowgeometry --shell "$box")"
shot 3-two-names-refused
xdotool key Return
windowOf Veilpic 429 "veilpic -platform x.bmp, after its refusal"
shot 4-editor-after-the-refusal
[ "$(grey 4-editor-after-the-refusal 164 200)" -gt 200 ] || fail "the editor shows a picture after refusing two names"
closeAndEnd "the editor started on two names"

# --- A name that is not UTF-8 -------------------------------------------------------------
start "$programs/veilpeek" "$(printf '\xC4\xE3.jpg')"
windowOf Veilpeek 506 "veilpeek started on a name that is not UTF-8"
shot 5-viewer-started-on-a-name-not-utf8
[ "$(grey 5-viewer-started-on-a-name-not-utf8 315 210)" -gt 200 ] ||
    fail "the viewer opened another file (你.jpg) for a name that is not UTF-8"
closeAndEnd "the viewer started on a name that is not UTF-8"

echo "both programs open what they are started on"
