#!/bin/sh
# The cross check: veil.exe and the Linux veil seal the same text with the same
# password into the same bytes, and each reads the other's files, sealed and plain.
#
#   cross_check.sh COMMAND...   COMMAND runs veil.exe (under Wine: env WINEPREFIX=... wine veil.exe)
#
# $VEIL_LINUX_VEIL names the Linux veil; without it the check is skipped (status 77).
set -eu

if [ -z "${VEIL_LINUX_VEIL:-}" ]; then
  echo "skipped: no Linux veil to check against (configure with -DVEIL_LINUX_VEIL=PATH)"
  exit 77
fi
linux=$VEIL_LINUX_VEIL
if [ ! -x "$linux" ]; then
  echo "cross check: VEIL_LINUX_VEIL=$linux is not a program" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Both programs are given names relative to here: veil.exe knows no host paths.
cd "$work"

failures=0
fail() {
  echo "cross check: $*" >&2
  failures=$((failures + 1))
}

# A picture's bytes: a JPEG's start, a comment, a scan and its end marker.
printf '\377\330\377\376\000\020 picture bytes\377\332\000\002xyz\377\331' >picture
# Chinese, a euro sign, ⿰ (two-byte codes where GB18030 and code page 936 differ), a line break.
printf '你好，世界 € ⿰\n第二行' >text.txt
printf '密码 pw\n' >pw.txt

# The same text sealed on both sides, with spaces and Chinese in the names.
cp picture "linux 照片.jpg"
cp picture "windows 照片.jpg"
"$linux" hide "linux 照片.jpg" --text-file text.txt --password-file pw.txt || fail "the Linux veil could not seal"
"$@" hide "windows 照片.jpg" --text-file text.txt --password-file pw.txt || fail "veil.exe could not seal"
cmp "linux 照片.jpg" "windows 照片.jpg" || fail "sealed files differ"

# Each opens the other's.
"$linux" show -n "windows 照片.jpg" --password-file pw.txt >from-windows.txt || fail "Linux cannot open veil.exe's file"
cmp text.txt from-windows.txt || fail "Linux read another text from veil.exe's file"
"$@" show -n "linux 照片.jpg" --password-file pw.txt >from-linux.txt || fail "veil.exe cannot open Linux's file"
cmp text.txt from-linux.txt || fail "veil.exe read another text from Linux's file"
printf 'sealed\twindows 照片.jpg\n' >expected.txt
"$linux" info "windows 照片.jpg" >info.txt && cmp expected.txt info.txt || fail "Linux's info on veil.exe's file"

# A plain text, each way.
cp picture plain-linux.jpg
cp picture plain-windows.jpg
"$linux" hide plain-linux.jpg --text "明文 plain €" || fail "the Linux veil could not hide plain"
"$@" hide plain-windows.jpg --text "明文 plain €" || fail "veil.exe could not hide plain"
cmp plain-linux.jpg plain-windows.jpg || fail "plain files differ"
printf '明文 plain €\n' >plain.txt
"$@" show plain-linux.jpg >plain-from-linux.txt && cmp plain.txt plain-from-linux.txt ||
  fail "veil.exe read another plain text from Linux's file"
"$linux" show plain-windows.jpg >plain-from-windows.txt && cmp plain.txt plain-from-windows.txt ||
  fail "Linux read another plain text from veil.exe's file"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "cross check: veil.exe and $linux seal alike and read each other's files"
