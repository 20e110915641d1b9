#!/usr/bin/env bash
# Makes the editor's pictures, icon and sound clips, and the viewer's into
# ../../viewer/assets. The outputs are kept in the repository and embedded into veilpic
# and veilpeek; run it again only to change them. The viewer reuses success.wav,
# unlock.wav and about.jpg from here, so those have no copy there.
# Reproducible: no random input without a fixed seed, no time stamps or comments
# in the files (-strip for pictures, a bare RIFF header for the clips, no tags in MP3).
# Needs ImageMagick 6, sox and the WenQuanYi Micro Hei font (fonts-wqy-microhei).
# Needs lame too, for the viewer's one MP3 clip.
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

caption() { # input x y size text output [colour]
    convert "$1" -font "$font" -pointsize "$4" -fill "${7:-#1f2933}" -stroke none \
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

# A program icon: a framed landscape (a picture) with the program's motif over its
# lower right corner. Drawn large and scaled down, so the small sizes stay smooth.
icon() { # size output frame-colour, then drawing options for the motif
    local s=$1 out=$2 frame=$3 big=480
    shift 3
    convert -size "${big}x${big}" xc:none \
        -fill "$frame" -stroke none -draw "roundrectangle 20,60 460,420 40,40" \
        -fill '#eaf2fb' -draw "rectangle 60,100 420,380" \
        -fill '#f2b233' -draw "circle 150,170 150,120" \
        -fill '#3f8f4f' -draw "polygon 60,380 190,220 290,330 340,270 420,380" \
        "$@" -resize "${s}x${s}" "$out"
}
# The sizes a window's title, its task bar entry and a file manager ask for.
icons() { # output.ico, then icon's arguments after the size
    local out=$1 name s sizes=()
    shift
    name=$(basename "$out" .ico)
    for s in 16 32 48; do
        icon "$s" "$tmp/$name$s.png" "$@"
        sizes+=("$tmp/$name$s.png")
    done
    convert "${sizes[@]}" -strip "$out"
}

# veilpic: the picture with a small padlock, for the text locked inside it.
icons veilpic.ico '#2f5d9b' \
    -fill '#f2b233' -stroke '#8a5a00' -strokewidth 12 -draw "roundrectangle 300,290 450,450 18,18" \
    -fill none -stroke '#8a5a00' -strokewidth 24 -draw "arc 320,200 430,330 180,360" \
    -draw "line 320,265 320,295" -draw "line 430,265 430,295"

# The about window's background, 375 x 254. The text label lies at 64, 96 (240 x 72),
# so that band stays plain.
convert -size 375x254 gradient:'#f7f9fc-#dde6f0' \
    -fill '#2f5d9b' -stroke none -draw "rectangle 0,0 374,6" \
    -fill '#c9d6e6' -draw "rectangle 0,247 374,253" \
    -fill '#2f5d9b' -font "$font" -pointsize 30 -annotate +64+62 "Veil" \
    -fill '#5b6b7d' -pointsize 13 -annotate +140+60 "把文字藏进图片" \
    -stroke '#9fb3c8' -strokewidth 1 -draw "line 64,76 310,76" \
    -stroke none -fill '#5b6b7d' -pointsize 11 -annotate +64+214 "Veil · 文字隐藏在图片最后一个字节之后" \
    "$tmp/about.png"
convert "$tmp/veilpic48.png" -resize 40x40 "$tmp/about-icon.png"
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

# The viewer's assets. Its buttons are 80 x 32, a little taller than the editor's, and
# share their face; the motif sits at the left, the caption from x 36.
viewer=../../viewer/assets
mkdir -p "$viewer"

button() { # name caption-x text, then drawing options for the motif
    local name=$1 png=$tmp/$1.png x=$2 text=$3
    shift 3
    face 80 32 "$png"
    [ $# -eq 0 ] || convert "$png" "$@" "$png"
    caption "$png" "$x" 22 14 "$text" "$png"
    convert "$png" "${jpeg[@]}" "$viewer/$name.jpg"
}

# openButton: an open yellow folder and 打开.
button open 36 "打开" \
    -fill '#d89a1c' -stroke '#8a5a00' -draw "polygon 8,8 14,8 16,10 26,10 26,24 8,24" \
    -fill '#f6c64f' -draw "polygon 11,14 29,14 26,24 8,24"

# editButton: a pencil lying from lower left to upper right, and 编辑.
button edit 36 "编辑" \
    -stroke '#8a5a00' -strokewidth 1 -fill '#f2b233' -draw "polygon 10,19 21,8 25,12 14,23" \
    -fill '#f3d9a4' -draw "polygon 10,19 14,23 8,25" \
    -fill '#1f2933' -stroke none -draw "polygon 8,25 9,22 11,24" \
    -fill '#e57373' -stroke '#8a5a00' -draw "polygon 21,8 23,6 27,10 25,12"

# exitButton: an arrow leaving a door, and 退出.
button exit 36 "退出" \
    -fill '#e8eef6' -stroke '#5b6b7d' -strokewidth 1.5 -draw "rectangle 9,6 19,26" \
    -stroke '#c62828' -strokewidth 2.6 -draw "line 14,16 24,16" \
    -fill '#c62828' -stroke none -draw "polygon 29,16 23,10 23,22"

# decryptButton: a golden key and 解密.
button view-decrypt 36 "解密" \
    -fill none -stroke '#d49a1a' -strokewidth 3 -draw "circle 12,16 12,11" \
    -draw "line 17,16 28,16" \
    -strokewidth 2.4 -draw "line 23,16 23,21" -draw "line 27,16 27,20"

# viewButton: an eye and 查看.
button view-view 36 "查看" \
    -fill '#ffffff' -stroke '#1d3c66' -strokewidth 1.5 -draw "path 'M 7,16 Q 18,5 29,16 Q 18,27 7,16 Z'" \
    -fill '#2f5d9b' -stroke none -draw "circle 18,16 18,11" \
    -fill '#1f2933' -draw "circle 18,16 18,13.8" \
    -fill '#ffffff' -draw "circle 19.6,14.4 19.6,13.4"

# noDataButton: greyed, with no motif, so it reads as a state rather than an action.
face 80 32 "$tmp/nodata.png"
convert "$tmp/nodata.png" -fill '#eef1f4' -colorize 55% "$tmp/nodata.png"
caption "$tmp/nodata.png" 19 22 14 "无数据" "$tmp/nodata.png" '#7b8794'
convert "$tmp/nodata.png" "${jpeg[@]}" "$viewer/view-nodata.jpg"

# backButton: a left arrow and 返回.
button view-back 36 "返回" \
    -fill '#2f5d9b' -stroke '#1d3c66' -strokewidth 1 -draw "polygon 7,16 16,7 16,12 28,12 28,20 16,20 16,25"

# veilpeek: the same picture under a magnifier, in green so the two tell apart at 16.
icons "$viewer/veilpeek.ico" '#2e7d6b' \
    -fill '#d6ecff99' -stroke '#37474f' -strokewidth 28 -draw "circle 310,290 310,195" \
    -fill none -stroke '#ffffff' -strokewidth 12 -draw "arc 245,225 375,355 200,260" \
    -stroke '#37474f' -strokewidth 44 -draw "stroke-linecap round line 385,365 440,420"

# The viewer's clips are stereo: from here on every voice and clip has two channels.
pcm=(-r 44100 -c 2 -b 16 -e signed-integer)

# warningSound: a soft falling fourth on a mellow triangle, with a quiet octave below.
tone w1.wav 0 0.35 triangle D5
tone w2.wav 0 0.35 sine D4
tone w3.wav 0.22 0.62 triangle A4
tone w4.wav 0.22 0.62 sine A3
mix "$viewer/warning.wav" 0.88 w1.wav w2.wav w3.wav w4.wav

# loadedSound: a quick upward glide into a bright fifth.
tone l1.wav 0 0.2 sine 660-990
tone l2.wav 0.12 0.7 sine E6
tone l3.wav 0.12 0.7 sine A5
mix "$viewer/loaded.wav" 0.84 l1.wav l2.wav l3.wav

# backSound: three soft notes falling down a major triad.
tone b1.wav 0 0.55 sine G5
tone b2.wav 0.2 0.55 sine E5
tone b3.wav 0.4 0.67 sine C5
tone b4.wav 0.4 0.67 triangle C4
mix "$viewer/back.wav" 1.07 b1.wav b2.wav b3.wav b4.wav

# deniedSound: a short low double buzz, rounded like the editor's error.
tone d1.wav 0 0.2 square D3
tone d2.wav 0 0.2 sawtooth D2
tone d3.wav 0.3 0.34 square D3
tone d4.wav 0.3 0.34 sawtooth D2
mix "$tmp/denied-pcm.wav" 0.71 d1.wav d2.wav d3.wav d4.wav
sox -R "$tmp/denied-pcm.wav" "${pcm[@]}" -t wavpcm "$tmp/denied-soft.wav" lowpass 1200 gain -n -4

# It is kept as MPEG layer 3 in a WAVE file (format tag 0x55), the one compressed clip.
# -t leaves out the Xing/LAME info frame, which would otherwise reach a player as a
# frame of silence; no tag options, so no ID3 tag; the bit reservoir stays on, as the
# frames are only ever decoded in order.
kbps=160
lame --quiet --noreplaygain -t -b "$kbps" --cbr -m j -q 2 "$tmp/denied-soft.wav" "$tmp/denied.mp3"

le() { # value byte-count: the value in little-endian binary
    local i
    for ((i = 0; i < $2; i++)); do
        printf '%b' "\\0$(printf '%03o' $((($1 >> (8 * i)) & 255)))"
    done
}
# The fmt chunk is an MPEGLAYER3WAVEFORMAT: the usual fields, then padding as the
# standard has it (lame pads every few frames), the block size of a frame without
# padding and lame's own delay (576 + 529 samples); fact holds the length in samples.
mpeg_wave() { # mp3 pcm-source output
    local mp3=$1 samples bytes pad=0
    samples=$(soxi -s "$2")
    bytes=$(wc -c < "$mp3")
    [ $((bytes % 2)) -eq 0 ] || pad=1
    {
        printf 'RIFF'; le $((4 + 8 + 30 + 8 + 4 + 8 + bytes + pad)) 4; printf 'WAVE'
        printf 'fmt '; le 30 4
        le 0x55 2; le 2 2; le 44100 4; le $((kbps * 1000 / 8)) 4; le 1 2; le 0 2; le 12 2
        le 1 2; le 0 4; le $(((144 * kbps * 1000 + 22050) / 44100)) 2; le 1 2; le 1105 2
        printf 'fact'; le 4 4; le "$samples" 4
        printf 'data'; le "$bytes" 4; cat "$mp3"
        [ "$pad" -eq 0 ] || le 0 1
    } > "$3"
}
mpeg_wave "$tmp/denied.mp3" "$tmp/denied-soft.wav" "$viewer/denied.wav"

echo "assets written to $(pwd) and $(cd "$viewer" && pwd)"
