#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into the folders beside this script, and the
slow regression files into ../regressions.

Each seed is a small crafted input that starts the fuzzer near a path worth
exploring: pictures whose headers lie about their size, stored-code-page text that
invites a misaligned search, hand-off files naming every kind of file. Pictures that
take seconds to decode at the programs' own limit are regression files instead: a test
runs them once (fuzz/tests), and the fuzzer, which runs under a smaller limit, does
not spend its time on their mutations. Run it again after changing a seed here; the
seeds are checked in, the fuzzers' own finds are not.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

SEP = b"\xA1\xF1"  # the field separator "●" in the stored code page
PLAIN_MARK = b"\x2A\xA3\xA3\x2A"


# --- Pictures ---------------------------------------------------------------------

def segment(marker, payload):
    return b"\xFF" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload


def jpeg(width, height, scan=True, sof_size=None, progressive=False):
    """A grey baseline JPEG: one component, every block DC 0 and nothing else, with
    Huffman tables of one code each, so the scan is two zero bits per block. A
    progressive one has the same bytes in its first scan, which then carries the DC
    coefficients only."""
    w, h = sof_size or (width, height)
    out = b"\xFF\xD8"
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    out += segment(0xC2 if progressive else 0xC0, struct.pack(">BHHB", 8, h, w, 1) + b"\x01\x11\x00")
    one_code = b"\x01" + b"\x00" * 15 + b"\x00"
    out += segment(0xC4, b"\x00" + one_code)
    out += segment(0xC4, b"\x10" + one_code)
    out += segment(0xDA, b"\x01\x01\x00\x00" + (b"\x00" if progressive else b"\x3F") + b"\x00")
    if scan:
        blocks = ((width + 7) // 8) * ((height + 7) // 8)
        bits = 2 * blocks
        data = bytearray(b"\x00" * (bits // 8))
        if bits % 8:
            data.append(0xFF >> (bits % 8))
        out += bytes(data) + b"\xFF\xD9"
    return out


def cut_in_scan_header(jpeg_bytes):
    """`jpeg_bytes` up to the first byte of its first scan header's body: the decoder
    reads on into the end markers it is given past the end."""
    return jpeg_bytes[:jpeg_bytes.index(b"\xFF\xDA") + 5]


def with_segments(jpeg_bytes, *segments):
    """`jpeg_bytes` with `segments` right after its start marker."""
    return jpeg_bytes[:2] + b"".join(segments) + jpeg_bytes[2:]


def exif(orientation, little=True):
    """An Exif block whose one IFD holds the orientation tag as a SHORT."""
    order = "<" if little else ">"
    tiff = (b"II*\0" if little else b"MM\0*") + struct.pack(order + "I", 8) + struct.pack(order + "H", 1)
    tiff += struct.pack(order + "HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(order + "I", 0)
    return segment(0xE1, b"Exif\0\0" + tiff)


def bmp(width, height, bits=24, compression=0, palette=b"", pixels=None, masks=b""):
    if pixels is None:
        row = ((width * bits + 31) // 32) * 4
        pixels = b"\x80" * (row * abs(height))
    offset = 14 + 40 + len(masks) + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return head + info + masks + palette + pixels


def bmp_header_only(width, height):
    return bmp(width, height, pixels=b"")


def icon(width, height, kind=1, dib_size=None, entry_height=None):
    """An icon (kind 1) or cursor (kind 2) holding one 32-bit picture; `dib_size` or
    `entry_height` (0 stands for 256) makes the directory entry and the embedded header
    disagree."""
    dw, dh = dib_size or (width, height)
    pixels = b"\x40\x80\xC0\xFF" * (width * height)
    mask = b"\x00" * (((width + 31) // 32) * 4 * height)
    dib = struct.pack("<IiiHHIIiiII", 40, dw, 2 * dh, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = dib + pixels + mask
    planes, bpp = (1, 32) if kind == 1 else (width // 2, height // 2)  # a cursor's hotspot
    entry_h = height % 256 if entry_height is None else entry_height
    entry = struct.pack("<BBBBHHII", width % 256, entry_h, 0, 0, planes, bpp, len(image), 6 + 16)
    return struct.pack("<HHH", 0, kind, 1) + entry + image


def gif(screen_width, screen_height):
    """A GIF of one 1 x 1 picture on a logical screen of the given size."""
    return (b"GIF89a" + struct.pack("<HH", screen_width, screen_height) + b"\x80\x00\x00"
            + b"\xFF\xFF\xFF\x00\x00\x00"  # two colours
            + b"\x2C" + struct.pack("<HHHH", 0, 0, 1, 1) + b"\x00"
            + b"\x02\x02\x44\x01\x00" + b"\x3B")


def pictures():
    small = jpeg(8, 8)
    rle8 = b"\x04\x01\x00\x00" * 3 + b"\x04\x00\x00\x01"  # three rows of colour 1, one of 0, end
    two_colours = b"\x00\x00\x00\x00\xFF\xFF\xFF\x00"
    return {
        "jpeg-8x8.jpg": small,
        "jpeg-40x24.jpg": jpeg(40, 24),
        "jpeg-truncated-in-the-scan.jpg": jpeg(64, 64)[:-20],
        "jpeg-truncated-in-the-header.jpg": small[:40],
        "jpeg-zero-width.jpg": jpeg(8, 8, sof_size=(0, 8)),
        "jpeg-progressive-16x8.jpg": jpeg(16, 8, progressive=True),
        "jpeg-progressive-announcing-60000x60000.jpg": jpeg(8, 8, sof_size=(60000, 60000), progressive=True),
        "jpeg-progressive-cut-off-in-the-scan-header.jpg": cut_in_scan_header(
            jpeg(8, 8, sof_size=(2000, 2000), progressive=True)),
        "jpeg-exif-turned-a-quarter.jpg": with_segments(jpeg(16, 8), exif(6)),
        "jpeg-exif-big-endian-mirrored.jpg": with_segments(jpeg(16, 8), exif(2, little=False)),
        "jpeg-exif-behind-xmp.jpg": with_segments(jpeg(16, 8), segment(0xE1, b"http://ns.adobe.com/xap/1.0/\0<x/>"),
                                                  exif(8)),
        "jpeg-with-plain-trailer.jpg": small + SEP + b"hidden text" + PLAIN_MARK,
        "jpeg-with-percent-trailer.jpg": small + b"%" + b"trailer text, no close",
        "jpeg-trailer-ending-in-separator.jpg": small + b"%" + b"text" + SEP,
        "jpeg-with-sealed-trailer.jpg": small + b"%" + b"QUJDREVGR0g=" + b"&*?*",
        "bmp-4x4.bmp": bmp(4, 4),
        "bmp-negative-height.bmp": bmp(4, -4),
        "bmp-huge-height.bmp": bmp_header_only(4, 0x7FFFFFFF),
        "bmp-most-negative-height.bmp": bmp_header_only(4, -0x80000000),
        "bmp-huge-width.bmp": bmp_header_only(0x7FFFFFFF, 1),
        "bmp-rle8.bmp": bmp(4, 4, bits=8, compression=1, palette=two_colours, pixels=rle8),
        "bmp-1bit.bmp": bmp(8, 2, bits=1, palette=two_colours),
        "bmp-bitfields.bmp": bmp(2, 2, bits=32, compression=3, masks=struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)),
        "gif-1x1.gif": gif(1, 1),
        "gif-screen-larger-than-its-picture.gif": gif(8193, 1),
        "ico-4x4.ico": icon(4, 4),
        "cur-4x4.cur": icon(4, 4, kind=2),
        "ico-entry-disagrees-with-header.ico": icon(4, 4, dib_size=(4000, 4000)),
        "ico-entry-says-256-high.ico": icon(4, 4, entry_height=0),
        "png-refused.png": bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"),
    }


def slow_pictures():
    """Pictures near the programs' own limit (512 MiB decoded), whose decode costs
    seconds under the sanitizers."""
    return {
        "jpeg-announcing-60000x60000.jpg": jpeg(8, 8, sof_size=(60000, 60000)),
        "jpeg-announcing-just-under-the-limit.jpg": jpeg(8, 8, scan=False, sof_size=(11585, 11585)),
        "bmp-announcing-just-under-the-limit.bmp": bmp_header_only(11585, 11585),
        "bmp-announcing-just-over-the-limit.bmp": bmp_header_only(11586, 11586),
    }


# --- Stored-code-page text ----------------------------------------------------------

def texts():
    return {
        "gbk-misaligned-separator": b"\xB0\xA1\xF1\xA1",  # 啊馿: "A1 F1" only across two characters
        "separator": SEP,
        "gbk-sentence": "隐藏的文字，第二行\n".encode("gb18030"),
        "euro-byte": b"price 80 is \x80 here",
        "leading-zero-width-no-break-space": b"\x84\x31\x95\x33" + "隐藏".encode("gb18030"),  # U+FEFF first
        "four-byte-characters": b"\x81\x30\x81\x30\x95\x32\x90\x36\xE3\x32\x9A\x35",
        "replacement-character": b"\x84\x31\xA4\x37",
        "cut-off-pair": b"abc\xB0",
        "cut-off-four-byte": b"abc\x81\x30\x81",
        "broken-then-text": b"\x81\x20\xB0\xA1\xFF\xB0\xA1\x81\x7F\xB0\xA1",
        "broken-four-byte-then-control": b"\xBF\x30\x08",
        "broken-four-byte-then-euro": b"\x81\x30\x20\x80",
        "broken-four-byte-then-pair": b"\x81\x30\x0A\xB0\x80",
        "utf8-separator": "●".encode("utf-8"),
        "utf8-mixed": "图 € \U0001F600 \uFFFD \u0080".encode("utf-8"),
        "utf8-overlong-nul": b"\xC0\x80",
        "utf8-surrogate": b"\xED\xA0\x80",
        "utf8-above-max": b"\xF4\x90\x80\x80",
        "utf8-cut-off": b"\xE4\xBD",
    }


# --- Windows paths and the code-page fallback ---------------------------------------

KANJI_5C = b"\x81\x5C"  # 乗: its second byte is a backslash's


def windows_paths():
    """A path, or a folder and a name with a zero byte between them."""
    return {
        "drive": b"C:\\pics\\a.jpg",
        "drive-slashes": b"c:/pics/sub/a.jpg",
        "drive-relative": b"C:a.jpg",
        "drive-alone": b"C:",
        "rooted": b"\\a.jpg",
        "share": b"\\\\server\\share\\pics\\a.jpg",
        "share-alone": b"\\\\server\\share",
        "long-drive": b"\\\\?\\C:\\pics\\a.jpg",
        "long-share": b"\\\\?\\UNC\\server\\share\\a.jpg",
        "device-form": b"\\\\.\\C:\\a.jpg",
        "volume": b"\\\\?\\Volume{12345678-1234}\\a.jpg",
        "backslash-byte-in-folder": b"C:\\" + KANJI_5C + b"\\a.jpg",
        "backslash-byte-in-server": b"\\\\" + KANJI_5C + b"\\share\\a.jpg",
        "four-byte-character": b"C:\\\x81\x30\x81\x30\\a.jpg",
        "cut-off-character": b"C:\\pics\x81",
        "percent-and-space": "C:\\Program Files\\a#b?c%\\图.html".encode("gb18030"),
        "join-drive-folder": b"C:\\pics\0a.jpg",
        "join-share-folder": b"\\\\server\\share\\pics\0" + KANJI_5C + b".jpg",
        "join-folder-ending-in-5c-byte": b"C:\\" + KANJI_5C + b"\0a.jpg",
    }


def code_page_texts():
    """Stored bytes, read also as UTF-16 units (two bytes each, low byte first)."""
    return {
        "gbk-sentence": "隐藏的文字，第二行".encode("gb18030"),
        "euro-code": b"\xA2\xE3",
        "euro-byte": b"a\x80b",
        "radicals": b"\xFE\x50\xFE\x54\xFE\x9F",
        "description-characters": b"\xA9\x89\xA9\x8A\xA9\x95",
        "latin-letters-936-lacks": b"\xA8\xBC\xA8\xBF",
        "private-use": b"\xAA\xA1\xF8\xA1",
        "four-byte-characters": b"\x81\x30\x81\x30\x95\x32\x90\x36",
        "broken": b"\x81\x20\xB0\xA1\xFF\xB0\xA1\x81\x7F\x81\x30\x20\xB0",
        "utf16-euro-and-private-use": "€\ue76c".encode("utf-16-le"),
        "utf16-beyond-gbk": "\u0080\u9fa6\U00020000".encode("utf-16-le"),
        "utf16-lone-surrogate": b"a\x00\x40\xD8",
        "utf16-gbk": "乗啊ḿ⿰".encode("utf-16-le"),
    }


# --- Hand-off files -------------------------------------------------------------------
# Relative names are the fixtures handoff_fuzz lays out in its working folder.

def handoffs():
    return {
        "picture": b"picture.jpg",
        "sealed": b"sealed.bmp",
        "chinese-name": b"\xCD\xBC.jpeg",  # 图.jpeg
        "fifo": b"fifo.jpg",
        "folder": b"folder.jpg",
        "link-to-dev-zero": b"zero.jpg",
        "link-to-itself": b"loop.jpg",
        "empty-picture": b"empty.bmp",
        "not-a-picture": b"words.jpg",
        "missing": b"missing.jpg",
        "dev-zero": b"/dev/zero",
        "upper-case-extension": b"picture.JPG",
        "trailing-line-feed": b"picture.jpg\n",
        "zero-byte-inside": b"picture.jpg\x00.txt",
        "control-characters": b"pic\x01\x1b[2J\r\nture.jpg",
        "through-proc": b"/proc/self/cwd/picture.jpg",
        "text-file": b"notes.txt",
        "empty": b"",
    }


# --- Files read as carriers: pictures with trailers, and pictures that only look so ---

def layouts():
    """Each seed starts with two control bytes: how much of the end is read first,
    and the size of the pieces the picture walk is fed."""
    plain = SEP + b"words" + PLAIN_MARK
    sealed = b"%QUJDRA==&*?*"
    photo = jpeg(16, 16)
    marked = bytearray(bmp(16, 16))
    marked[60:62] = SEP
    marked[-4:] = PLAIN_MARK
    seeds = {
        "jpeg-with-a-stack-of-trailers": photo + plain + sealed + sealed,
        "jpeg-with-foreign-bytes": photo + sealed + b"FOREIGN-BLOCK" + plain,
        "jpeg-cut-off-with-a-trailer": photo[:-2] + plain,
        "bmp-pixels-like-a-trailer": bytes(marked),
        "bmp-pixels-like-a-trailer-then-one": bytes(marked) + plain,
        "bmp-shorter-than-its-header": bmp(16, 16)[:100] + sealed,
        "icon-with-a-trailer": icon(4, 4) + plain,
        "text-ending-in-a-mark": b"no separator here" + PLAIN_MARK,
    }
    return {name: b"\x03\x05" + data for name, data in seeds.items()}


def write(folder, seeds):
    path = os.path.join(HERE, folder)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("picture_fuzz", pictures())
    write(os.path.join("..", "regressions", "picture_fuzz"), slow_pictures())
    write("text_fuzz", texts())
    write("handoff_fuzz", handoffs())
    write("layout_fuzz", layouts())
    write("windows_path_fuzz", windows_paths())
    write("gbk_fallback_fuzz", code_page_texts())
