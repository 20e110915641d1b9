#!/usr/bin/env bash
# Makes the editor's pictures, icon and sound clips. The outputs are kept in the
# repository beside this script and embedded into veilpic; run it again only to change
# them. Reproducible: no random input without a fixed seed, no time stamps or comments
# in the files (-strip for pictures, a bare RIFF header for the clips).
# Needs ImageMagick 6, sox and the WenQuanYi Micro Hei font (fonts-wqy-microhei).
set -euo pipefail
cd "$(dirname "$0")"

font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
[ -r "$font" ] || { echo "missing font: $font" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

jpeg=(-strip -quality 92 -sampling-factor 1x1 -interlace none)

# A raised button face: a soft vertical gradient with a one-pixel frame.
face() { # width height output
    convert -size "$1x$2" gradient:'#fdfdfd-#dfe4ea' \
        -fill none -stroke '#8f99a6' -draw "rectangle 0,0 $(($1 - 1)),$(($2 - 1))" \
        -stroke '#ffffff' -draw "line 1,1 $(($1 - 2)),1" "$3"
}

caption() { # input x y size text output
    convert "$1" -font "$font" -pointsize "$4" -fill '#1f2933' -stroke none \
        -annotate "+$2+$3" "$5" "$6"
}

# saveButton: a floppy disk and 保存.
face 80 30 "$tmp/save.png"
convert "$tmp/save.png" \
    -fill '#2f5d9b' -stroke '#1d3c66' -draw "roundrectangle 8,5 27,24 2,2" \
    -fill '#e8eef6' -stroke none -draw "rectangle 11,14 24,23" \
    -fill '#b8c2cc' -draw "rectangle 12,6 22,11" \
    -fill '#2f5d9b' -draw "rectangle 19,7 21,10" \
    -fill '#8fa3bb' -draw "line 13,17 22,17" -draw "line 13,20 22,20" \
    "$tmp/save.png"
caption "$tmp/save.png" 36 21 14 "保存" "$tmp/save.png"
convert "$tmp/save.png" "${jpeg[@]}" save.jpg

# saveAsButton: 另存为.
face 80 30 "$tmp/saveas.png"
caption "$tmp/saveas.png" 18 21 14 "另存为" "$tmp/saveas.png"
convert "$tmp/saveas.png" "${jpeg[@]}" saveas.jpg

# clearButton: a red cross and 清空.
face 80 30 "$tmp/clear.png"
convert "$tmp/clear.png" \
    -stroke '#c62828' -strokewidth 3.2 -fill none \
    -draw "line 11,8 24,21" -draw "line 24,8 11,21" \
    "$tmp/clear.png"
caption "$tmp/clear.png" 36 21 14 "清空" "$tmp/clear.png"
convert "$tmp/clear.png" "${jpeg[@]}" clear.jpg

# exportButton: 导出.
face 56 30 "$tmp/export.png"
caption "$tmp/export.png" 14 21 14 "导出" "$tmp/export.png"
convert "$tmp/export.png" "${jpeg[@]}" export.jpg

# unlockButton: a green tick and 确定.
face 48 24 "$tmp/unlock.png"
convert "$tmp/unlock.png" \
    -stroke '#2e7d32' -strokewidth 2.6 -fill none \
    -draw "polyline 4,12 8,17 15,6" \
    "$tmp/unlock.png"
caption "$tmp/unlock.png" 18 17 12 "确定" "$tmp/unlock.png"
convert "$tmp/unlock.png" "${jpeg[@]}" unlock.jpg

# The program icon: a framed landscape (a picture) with a small padlock, 16, 32, 48.
icon() { # size output
    local s=$1 big=480
    convert -size "${big}x${big}" xc:none \
        -fill '#2f5d9b' -stroke none -draw "roundrectangle 20,60 460,420 40,40" \
        -fill '#eaf2fb' -draw "rectangle 60,100 420,380" \
        -fill '#f2b233' -draw "circle 150,170 150,120" \
        -fill '#3f8f4f' -draw "polygon 60,380 190,220 290,330 340,270 420,380" \
        -fill '#f2b233' -stroke '#8a5a00' -strokewidth 12 -draw "roundrectangle 300,290 450,450 18,18" \
        -fill none -stroke '#8a5a00' -strokewidth 24 -draw "arc 320,200 430,330 180,360" \
        -draw "line 320,265 320,295" -draw "line 430,265 430,295" \
        -resize "${s}x${s}" "$2"
}
icon 16 "$tmp/icon16.png"
icon 32 "$tmp/icon32.png"
icon 48 "$tmp/icon48.png"
convert "$tmp/icon16.png" "$tmp/icon32.png" "$tmp/icon48.png" -strip veilpic.ico

# The about window's background, 375 x 254. The text label lies at 64, 96 (240 x 72),
# so that band stays plain.
convert -size 375x254 gradient:'#f7f9fc-#dde6f0' \
    -fill '#2f5d9b' -stroke none -draw "rectangle 0,0 374,6" \
    -fill '#c9d6e6' -draw "rectangle 0,247 374,253" \
    -fill '#2f5d9b' -font "$font" -pointsize 30 -annotate +64+62 "Veilpic" \
    -fill '#5b6b7d' -pointsize 13 -annotate +196+60 "把文字藏进图片" \
    -stroke '#9fb3c8' -strokewidth 1 -draw "line 64,76 310,76" \
    -stroke none -fill '#5b6b7d' -pointsize 11 -annotate +64+214 "Veil · 文字隐藏在图片最后一个字节之后" \
    "$tmp/about.png"
convert "$tmp/icon48.png" -resize 40x40 "$tmp/about-icon.png"
convert "$tmp/about.png" "$tmp/about-icon.png" -geometry +312+28 -composite "${jpeg[@]}" about.jpg

# Sound clips: 44.1 kHz, mono, 16-bit PCM WAVE. Each is a mix of single tones made
# apart, so every voice is known; -R makes the noise source repeatable.
pcm=(-r 44100 -c 1 -b 16 -e signed-integer)
tone() { # output delay length, then synth arguments; decays over its length
    local out=$1 delay=$2 length=$3
    shift 3
    sox -R -n "${pcm[@]}" "$tmp/$out" synth "$length" "$@" \
        fade q 0.005 "$length" "$(awk -v l="$length" 'BEGIN { print l * 0.85 }')" pad "$delay"
}
mix() { # output total-length, then tone files; normalised a little below full scale
    local out=$1 total=$2
    shift 2
    local inputs=()
    for f in "$@"; do inputs+=("$tmp/$f"); done
    if [ ${#inputs[@]} -gt 1 ]; then
        sox -R -m "${inputs[@]}" "${pcm[@]}" "$tmp/mixed.wav"
    else
        cp "${inputs[0]}" "$tmp/mixed.wav"
    fi
    sox -V1 -R "$tmp/mixed.wav" "${pcm[@]}" -t wavpcm "$out" pad 0 2 trim 0 "$total" \
        fade q 0 "$total" 0.05 gain -n -3
}

# successSound: a rising major arpeggio of plucked tones.
tone s1.wav 0 0.5 pluck C5
tone s2.wav 0.1 0.5 pluck E5
tone s3.wav 0.2 0.5 pluck G5
tone s4.wav 0.3 0.5 pluck C6
mix success.wav 0.8 s1.wav s2.wav s3.wav s4.wav

# failureSound: two falling tones, soft and low.
tone f1.wav 0 0.35 sine E4
tone f2.wav 0.3 0.5 sine C4
mix failure.wav 0.8 f1.wav f2.wav

# errorSound: a short double buzz, rounded by a low-pass filter.
tone e1.wav 0 0.18 square G3
tone e2.wav 0.25 0.3 square G3
mix error.wav 0.6 e1.wav e2.wav
sox -R error.wav "${pcm[@]}" -t wavpcm "$tmp/error-soft.wav" lowpass 1400 gain -n -4
mv "$tmp/error-soft.wav" error.wav

# clearSound: a swish, band-limited noise that swells and fades.
sox -R -n "${pcm[@]}" "$tmp/c1.wav" synth 0.65 pinknoise sinc 500-6000 fade q 0.12 0.65 0.45
mix clear.wav 0.65 c1.wav

# unlockSound: a bright rising chime with a ringing tail.
tone u1.wav 0 0.7 sine G5
tone u2.wav 0.09 0.7 sine D6
tone u3.wav 0.18 0.7 sine G6
mix unlock.wav 0.9 u1.wav u2.wav u3.wav

echo "assets written to $(pwd)"
