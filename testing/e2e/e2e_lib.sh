# What the programs' end-to-end tests share; sourced by each of them, never run.
# The functions work on the script's own variables: X and top (the window's client
# area on the screen, below its menu bar), WIDTH, scratch, dragSource and sourcePid.

# Skips (77) without the tools; otherwise runs the calling script again on a virtual
# display of its own: onVirtualDisplay "$0" "$@".
onVirtualDisplay() {
    local tool
    for tool in xvfb-run Xvfb xdotool import convert compare python3; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "skipped: $tool is not installed (Debian: xvfb, xdotool, imagemagick)"
            exit 77
        fi
    done
    if [ -z "${VEIL_E2E_DISPLAY:-}" ]; then
        export VEIL_E2E_DISPLAY=1
        # -noreset: the server keeps its keyboard map (bindKeys) when a client leaves.
        exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$@"
    fi
}
# xdotool types a character missing from the keyboard map by binding it to a spare key
# for one press and unbinding it at once; Wine re-reads the whole map late, finds the
# key unbound and types nothing. Binding every such character once, before the programs
# start, leaves xdotool nothing to remap. Wine gives such keys the few spare virtual keys
# it has in the order of their key codes, after any other key it does not know: so the
# lowest spare codes are taken, and a test should need no more than six of them.
bindKeys() { # text...: every character outside ASCII in them
    local chars spare code char
    chars=$(printf '%s' "$*" | python3 -c 'import sys; print(" ".join(sorted({"U%04X" % ord(c) for c in sys.stdin.read() if ord(c) > 127})))')
    [ -n "$chars" ] || return 0
    spare=$(xmodmap -pke | awk 'NF == 3 && $1 == "keycode" && $2 + 0 > 8 { print $2 }' | sort -n)
    for char in $chars; do
        xmodmap -pke | grep -qw "$char" && continue # bound by an earlier run on this display
        code=$(head -n 1 <<<"$spare")
        [ -n "$code" ] || fail "no spare key left to bind $char to"
        spare=$(tail -n +2 <<<"$spare")
        xmodmap -e "keycode $code = $char $char" || fail "could not bind $char to key $code"
    done
}
# In a sanitizer build, LeakSanitizer's own leak check at a program's end sometimes
# crashes ("Tracer caught signal 11") while a toolkit thread is ending: that is no fault
# of the program and no leak found. Runs the calling script once more only when it
# failed with that crash in its output; any other failure stands.
retryOnLeakCheckCrash() { # "$0" "$@"
    local status=0 log
    [ -n "${VEIL_E2E_LSAN_RETRY:-}" ] && return 0
    export VEIL_E2E_LSAN_RETRY=1
    log=$(mktemp)
    # Both streams through one pipe: tee has read all of it once the pipe has ended.
    set +e
    "$@" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ] &&
        grep -q "LeakSanitizer has encountered a fatal error" "$log"; then
        rm -f "$log"
        echo "--- LeakSanitizer's leak check crashed (status $status); running it once more ---" >&2
        "$@" && exit 0
        exit $?
    fi
    rm -f "$log"
    exit "$status"
}
# Runs the calling script once more when it fails (not when it passes or skips): the
# first run's output stays in the log above the second's.
retryOnce() { # "$0" "$@"
    local status=0
    [ -n "${VEIL_E2E_RETRY:-}" ] && return 0
    export VEIL_E2E_RETRY=1
    "$@" || status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        echo "--- the run failed (status $status); running it once more ---" >&2
        "$@" && exit 0
        exit $?
    fi
    exit "$status"
}

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# Waits (5 s at most) for the program $pid to end by itself after `what` asked it to,
# and fails unless it ended with status 0; then forgets $pid, which the script's cleanup
# would otherwise kill.
endsWell() { # program what
    local status=0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "$1 still runs 5 s after $2"
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 0 ] || fail "$1 ended with status $status after $2"
}
exceeds() { # value limit: whether value > limit (fractions)
    awk -v value="$1" -v limit="$2" 'BEGIN { exit !(value > limit) }'
}
press() { # x y (client coordinates), without waiting: for what shows only briefly
    xdotool mousemove "$((X + $1))" "$((top + $2))" click 1
}
click() { # x y (client coordinates)
    press "$1" "$2"
    sleep 0.4
}
# xdotool types a character outside the keyboard map by remapping a spare key for it;
# a busy program may read the map after the next character changed it, so each
# character gets a key of its own time.
typeSlowly() { # text
    local text=$1 i
    for ((i = 0; i < ${#text}; i++)); do
        xdotool type --delay 100 "${text:i:1}"
        sleep 0.15
    done
}
# The first window matching xdotool search's arguments, waiting up to SECONDS for one;
# nothing when none showed. xdotool dies of an X error when a window vanishes while it
# looks (BadWindow, as menus and dialogs close): that is a miss, and it looks again.
findWindow() { # seconds search-arguments...
    local deadline=$((SECONDS + $1)) found
    shift
    while :; do
        found=$(xdotool search "$@" 2>/dev/null | head -n 1) || true
        [ -n "$found" ] && { echo "$found"; return 0; }
        [ "$SECONDS" -lt "$deadline" ] || return 0
        sleep 0.1
    done
}
# xdotool cannot offer anything to drop: the drag source does, through the display's
# own drag-and-drop protocol, while xdotool moves the pointer with its button held.
# Each step waits, so that the two programs can tell each other where the drag is.
dragOnto() { # x y (client coordinates) --file PATH | --text TEXT
    local x=$((X + $1)) y=$((top + $2)) fromX=$((X + WIDTH + 60)) fromY=$((top + 60)) step
    "$dragSource" "$((fromX - 40))" "$((fromY - 40))" "$3" "$4" >"$scratch/drag.out" &
    sourcePid=$!
    [ -n "$(findWindow 10 --onlyvisible --name '^veil drag source$')" ] ||
        fail "the drag source did not show"
    sleep 0.3
    xdotool mousemove "$fromX" "$fromY" mousedown 1
    sleep 0.3
    for step in 1 2 3 4 5 6; do
        xdotool mousemove "$((fromX + (x - fromX) * step / 6))" "$((fromY + (y - fromY) * step / 6))"
        sleep 0.12
    done
    sleep 0.3
    xdotool mouseup 1
    for step in $(seq 25); do
        [ -s "$scratch/drag.out" ] && return 0
        sleep 0.2
    done
    fail "the drag did not end"
}
# The source stays until the target has read what was dropped.
endDrag() {
    kill "$sourcePid" 2>/dev/null || true
    wait "$sourcePid" 2>/dev/null || true
    sourcePid=
}

# The editors shown on this display, which is the test's own: the viewer started them.
editorsShown() {
    local window
    for window in $(xdotool search --name '^Veilpic$' 2>/dev/null || true); do
        xdotool getwindowpid "$window" 2>/dev/null || true
    done | sort -u
}
