#!/usr/bin/env bash
# veilpic end to end: start it on a virtual X display, open a picture through the menu
# and the file dialog, type a text, save, and check the picture file holds the text
# behind the picture. Screenshots of every state go to the artifacts folder.
# Then the same text sealed with a password, read back by the veil tool, and the
# sealed picture opened again and unsealed in the window.
# Usage: veilpic_e2e.sh PROGRAM VEIL ARTIFACTS-FOLDER. Exits 77 (skipped) without the tools.
set -euo pipefail
program=$1
veil=$2
artifacts=$3

for tool in xvfb-run Xvfb xdotool import convert python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (Debian: xvfb, xdotool, imagemagick)"
        exit 77
    fi
done

if [ -z "${VEIL_E2E_DISPLAY:-}" ]; then
    export VEIL_E2E_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

# A real display this time, whatever the test run asked for the unit tests.
export QT_QPA_PLATFORM=xcb
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
scratch=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The picture: a gradient with a dark block, made here.
picture="$scratch/holiday photo.jpg"
convert -size 400x300 gradient:'#1e4d8c-#f2c14e' -fill '#202020' -draw "rectangle 150,100 250,200" \
    -quality 90 "$picture"
cp "$picture" "$scratch/original.jpg"

"$program" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Veilpic$' | head -n 1)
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
pixel() { # name x y (client coordinates): the colour there as r,g,b
    convert "$artifacts/$1.png" -format "%[fx:int(255*p{$2,$(($3 + menu))}.r)],%[fx:int(255*p{$2,$(($3 + menu))}.g)],%[fx:int(255*p{$2,$(($3 + menu))}.b)]" info:
}
click() { # x y (client coordinates)
    xdotool mousemove "$((X + $1))" "$((top + $2))" click 1
    sleep 0.4
}

shot 1-no-picture
[ "$(pixel 1-no-picture 20 20)" = "255,255,255" ] || fail "the empty canvas is not white"
# The window was activated when shown: the drop hint stands at 134, 199 of the canvas.
hint=$(convert "$artifacts/1-no-picture.png" -crop "90x16+134+$((200 + menu))" +repage -format "%[fx:mean]" info:)
python3 -c "import sys; sys.exit(0 if float('$hint') < 0.97 else 1)" || fail "no drop hint on the canvas ($hint)"

# 菜单 > 加入图片, then the full path typed into the file dialog.
openPicture() {
    xdotool mousemove "$((X + 22))" "$((Y + menu / 2))" click 1
    sleep 0.6
    xdotool mousemove "$((X + 50))" "$((top + 12))" click 1
    dialog=$(timeout 20 xdotool search --sync --onlyvisible --name "选择文件" | head -n 1)
    [ -n "$dialog" ] || fail "the open-picture dialog did not appear"
    sleep 0.5
    xdotool type --delay 15 "$picture"
    xdotool key Return
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "选择文件" >/dev/null 2>&1 || break
        sleep 0.2
    done
    sleep 0.8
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
click 384 353
sleep 0.8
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
sleep 1.5
shot 4-notice-gone

password="s3cret钥"
printf '%s' "$password" >"$scratch/password"

# Sealed: tick the box, type the password, save in place. The plain trailer goes.
click 346 391
click 520 390
typeSlowly "$password"
click 384 353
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
spread() { # name x y w h (client coordinates): how much the pixels there vary
    convert "$artifacts/$1.png" -crop "$4x$5+$2+$(($3 + menu))" +repage -format "%[fx:standard_deviation]" info:
}
openPicture
shot 6-sealed-locked
python3 -c "import sys; sys.exit(0 if float('$(spread 6-sealed-locked 652 379 48 24)') > 0.05 else 1)" ||
    fail "no unlock button in the locked state"
python3 -c "import sys; sys.exit(0 if float('$(spread 6-sealed-locked 340 40 300 20)') < 0.02 else 1)" ||
    fail "the locked text box is not empty"

click 346 391
click 520 390
typeSlowly "$password"
xdotool key Return
sleep 0.8
shot 7-unsealed
python3 -c "import sys; sys.exit(0 if float('$(spread 7-unsealed 340 40 300 20)') > 0.05 else 1)" ||
    fail "the unsealed text is not shown"
python3 -c "import sys; sys.exit(0 if float('$(spread 7-unsealed 652 379 48 24)') < 0.05 else 1)" ||
    fail "the unlock button is still shown after unsealing"
echo "screenshots in $artifacts"
