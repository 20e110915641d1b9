#!/usr/bin/env bash
# Runs a command beside a system tray: the tray host (veil_tray_host) is started on the
# display, the command runs once the host owns the tray's selection, and the host is
# stopped after it. The command's exit status is this script's; 2 when the host could
# not take the tray.
# Usage: with_tray_host.sh [--own-display] HOST COMMAND [ARGUMENT...]
#   --own-display: on a virtual X display of its own (xvfb-run), not on $DISPLAY.
# A test program asked for its list of tests (--gtest_list_tests) shows no window, so
# it runs as it is, with neither display nor tray: listing them stays fast.
set -euo pipefail
ownDisplay=0
if [ "${1:-}" = "--own-display" ]; then
    ownDisplay=1
    shift
fi
if [ $# -lt 2 ]; then
    echo "usage: with_tray_host.sh [--own-display] HOST COMMAND [ARGUMENT...]" >&2
    exit 2
fi
host=$1
shift
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done
if [ "$ownDisplay" = 1 ]; then
    command -v xvfb-run >/dev/null || {
        echo "with_tray_host.sh: xvfb-run is not installed (Debian: xvfb)" >&2
        exit 2
    }
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$host" "$@"
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "with_tray_host.sh: no DISPLAY to put a tray on" >&2
    exit 2
fi

log=$(mktemp)
"$host" >"$log" 2>&1 &
hostPid=$!
stopHost() {
    kill "$hostPid" 2>/dev/null || true
    wait "$hostPid" 2>/dev/null || true
    rm -f "$log"
}
trap stopHost EXIT
# "ready" once the selection is ours: only then does a program find the tray.
for _ in $(seq 200); do
    grep -qx ready "$log" && break
    if ! kill -0 "$hostPid" 2>/dev/null; then
        cat "$log" >&2
        echo "with_tray_host.sh: the tray host ended before it owned the tray" >&2
        exit 2
    fi
    sleep 0.025
done
grep -qx ready "$log" || {
    echo "with_tray_host.sh: the tray host did not own the tray within 5 s" >&2
    exit 2
}
status=0
"$@" || status=$?
exit "$status"
