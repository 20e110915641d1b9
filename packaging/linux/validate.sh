#!/usr/bin/env bash
# Runs the desktop's own validators over desktop entries (*.desktop) and AppStream
# components (*.metainfo.xml): every file must pass with nothing to remark, not even
# the validators' hints and pedantic notes.
# Usage: validate.sh FILE...   Exits 77 (skipped) without the validators.
set -euo pipefail
for tool in desktop-file-validate appstreamcli; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (Debian: desktop-file-utils, appstream)"
        exit 77
    fi
done
[ $# -gt 0 ] || { echo "usage: validate.sh FILE..." >&2; exit 2; }

failed=0
for file in "$@"; do
    status=0
    case $file in
    *.desktop)
        # Errors set the status; warnings and hints are only printed.
        output=$(desktop-file-validate "$file" 2>&1) || status=$?
        remarks=$output
        ;;
    *.metainfo.xml)
        # --no-net: no address is fetched. Each issue, of any level, is a line "X: id:...".
        output=$(appstreamcli validate --no-net --pedantic --explain "$file" 2>&1) || status=$?
        remarks=$(grep -E '^[EWIP]: ' <<<"$output" || true)
        ;;
    *)
        echo "$file: neither a desktop entry nor an AppStream component" >&2
        exit 2
        ;;
    esac
    if [ "$status" -ne 0 ] || [ -n "$remarks" ]; then
        echo "FAILED: $file"
        printf '%s\n' "$output"
        failed=1
    else
        echo "valid: $file"
    fi
done
exit "$failed"
