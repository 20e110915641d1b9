#!/usr/bin/env bash
# Makes the programs' icons for the desktop's icon theme (hicolor) from their .ico files:
# icons/<size>x<size>/apps/<program>.png, laid out as the theme's folders. The PNGs are
# kept in the repository and installed as they are; run this again only when an .ico
# changes.
# The sizes are the ones each .ico carries, plus 24 (halved from 48, as menus want it);
# nothing is scaled up. Reproducible: no time stamps or comments in the files.
# Needs ImageMagick 6.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)

png=(-strip -define "png:exclude-chunks=date,time")

extract() { # ico program
    local ico=$1 name=$2 index width height
    while read -r index width height; do
        [ "$width" = "$height" ] || { echo "$ico: frame $index is $width x $height, not square" >&2; exit 1; }
        mkdir -p "$here/icons/${width}x$width/apps"
        convert "${ico}[$index]" "${png[@]}" "PNG32:$here/icons/${width}x$width/apps/$name.png"
    done < <(identify -format '%p %w %h\n' "$ico")
    [ -f "$here/icons/48x48/apps/$name.png" ] || { echo "$ico has no 48 x 48 picture" >&2; exit 1; }
    mkdir -p "$here/icons/24x24/apps"
    # Each pixel the average of four: the exact half, no blur from a wider filter.
    convert "$here/icons/48x48/apps/$name.png" -filter box -resize 24x24 "${png[@]}" \
        "PNG32:$here/icons/24x24/apps/$name.png"
}

rm -rf "$here/icons"
extract "$top/editor/assets/veilpic.ico" veilpic
extract "$top/viewer/assets/veilpeek.ico" veilpeek
