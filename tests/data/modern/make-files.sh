#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates the HEIF, AVIF, WebP, JPEG XL and GIF test files of this folder with Debian's own
# encoders (libheif-examples, libavif-bin, webp, libjxl-tools, imagemagick) from PngSuite
# pictures. The tests do not run it: they read the committed files. The reference PNGs are the
# pixels each file must decode to (exactly for lossless files, within the tests' bound else).
set -euo pipefail
cd "$(dirname "$0")"
suite=../conformance/pngsuite
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The reference pictures. PngSuite's files carry a gamma of 1.0, which some of the tools apply
# and others do not: the copies keep only the chunks that hold pixels.
plain() {
    python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
out, at = bytearray(data[:8]), 8
while at < len(data):
    (n,) = struct.unpack(">I", data[at:at + 4])
    if data[at + 4:at + 8] in (b"IHDR", b"PLTE", b"tRNS", b"IDAT", b"IEND"):
        out += data[at:at + 12 + n]
    at += 12 + n
open(sys.argv[2], "wb").write(out)
PY
}
plain "$suite/basn2c08.png" ref-rgb.png
plain "$suite/basn6a08.png" ref-alpha.png
plain "$suite/basn0g08.png" ref-grey.png
plain "$suite/basn3p08.png" ref-palette.png
plain "$suite/basn3p04.png" "$work/second-frame.png"
plain "$suite/tbbn3p08.png" "$work/transparent.png"
convert ref-rgb.png -crop 1x1+20+12 +repage ref-1x1.png
convert ref-rgb.png -crop 17x9+3+5 +repage ref-17x9.png
convert ref-rgb.png -crop 32x16+0+8 +repage ref-wide.png
# Upright views of ref-wide stored with orientation 6 (a quarter clockwise), 5 (transposed) and
# with irot 1 (a quarter anticlockwise).
convert ref-wide.png -rotate 90 ref-wide-cw.png
convert ref-wide.png -transpose ref-wide-transposed.png
convert ref-wide.png -rotate -90 ref-wide-ccw.png
convert ref-rgb.png -filter box -resize 400x320! ref-large.png

# WebP
cwebp -quiet -lossless ref-rgb.png -o webp-lossless-rgb.webp
cwebp -quiet -lossless -exact ref-alpha.png -o webp-lossless-alpha.webp
cwebp -quiet -q 90 ref-rgb.png -o webp-lossy-rgb.webp
cwebp -quiet -q 90 -exact ref-alpha.png -o webp-lossy-alpha.webp
cwebp -quiet -lossless ref-grey.png -o webp-grey.webp
cwebp -quiet -lossless ref-1x1.png -o webp-1x1.webp
cwebp -quiet -lossless ref-17x9.png -o webp-17x9.webp
cwebp -quiet -q 90 ref-large.png -o webp-large.webp
img2webp -lossless ref-rgb.png ref-grey.png -o webp-animated.webp >/dev/null

# AVIF (lossy; the 10-bit one from the same 8-bit picture)
avifenc -j 1 -s 6 --min 0 --max 10 ref-rgb.png avif-rgb.avif >/dev/null
avifenc -j 1 -s 6 --min 0 --max 10 ref-alpha.png avif-alpha.avif >/dev/null
avifenc -j 1 -s 6 --min 0 --max 10 -d 10 ref-rgb.png avif-10bit.avif >/dev/null
avifenc -j 1 -s 6 --min 0 --max 10 --yuv 400 ref-grey.png avif-grey.avif >/dev/null
avifenc -j 1 -s 6 --min 0 --max 10 ref-17x9.png avif-17x9.avif >/dev/null
avifenc -j 1 -s 6 --min 0 --max 10 ref-1x1.png avif-1x1.avif >/dev/null
avifenc -j 1 -s 6 --min 0 --max 10 --irot 1 ref-wide.png avif-rotated.avif >/dev/null

# HEIF (HEVC)
heif-enc -q 90 ref-rgb.png -o heic-rgb.heic >/dev/null
heif-enc -q 90 ref-alpha.png -o heic-alpha.heic >/dev/null
heif-enc -q 90 -p chroma=444 ref-17x9.png -o heic-17x9.heic >/dev/null
heif-enc -q 60 -t 160 ref-large.png -o heic-thumbnail.heic >/dev/null
convert ref-wide.png "$work/wide.ppm"
cc -O1 -o "$work/heif_oriented" heif_oriented.c $(pkg-config --cflags --libs libheif)
"$work/heif_oriented" "$work/wide.ppm" 6 heic-rotated.heic
"$work/heif_oriented" "$work/wide.ppm" 5 heic-transposed.heic

# JPEG XL
cjxl --quiet -d 0 ref-rgb.png jxl-lossless-rgb.jxl
cjxl --quiet -d 0 ref-alpha.png jxl-lossless-alpha.jxl
cjxl --quiet -d 1 ref-rgb.png jxl-lossy-rgb.jxl
cjxl --quiet -d 0 ref-grey.png jxl-grey.jxl
cjxl --quiet -d 0 ref-1x1.png jxl-1x1.jxl
cjxl --quiet -d 0 ref-17x9.png jxl-17x9.jxl
cjxl --quiet -d 0 --container=1 ref-rgb.png jxl-container.jxl

# GIF: pictures of at most 256 colours come through exactly.
convert ref-palette.png gif-palette.gif
convert ref-palette.png -interlace GIF gif-interlaced.gif
# ImageMagick thins out the 256 greys: the reference is its own reading of the GIF.
convert ref-grey.png gif-grey.gif
convert "gif-grey.gif[0]" ref-gif-grey.png
convert ref-1x1.png gif-1x1.gif
convert ref-17x9.png gif-17x9.gif
convert -delay 10 ref-palette.png "$work/second-frame.png" gif-animated.gif
# Binary transparency: the reference is made from the GIF itself.
convert "$work/transparent.png" gif-transparent.gif
convert "gif-transparent.gif[0]" -define png:color-type=6 ref-transparent.png
cjxl --quiet -d 0 gif-animated.gif jxl-animated.jxl

# Damaged copies every decoder must refuse with a reason: cut in half, and a structure
# overwritten (the WebP chunk header, the HEIF/AVIF meta box header, the JPEG XL size header,
# the GIF image's code size).
rm -rf hostile && mkdir hostile
for f in webp-lossy-rgb.webp avif-rgb.avif heic-rgb.heic jxl-lossy-rgb.jxl gif-palette.gif; do
    size=$(stat -c %s "$f")
    head -c $((size / 2)) "$f" > "hostile/cut-$f"
done
python3 - <<'PY'
damage = {
    "webp-lossy-rgb.webp": lambda d: 12,
    "avif-rgb.avif": lambda d: d.index(b"meta") - 4,
    "heic-rgb.heic": lambda d: d.index(b"meta") - 4,
    "jxl-lossy-rgb.jxl": lambda d: 2,
    "gif-palette.gif": lambda d: d.index(b"\x2c\x00\x00\x00\x00") + 10,
}
for name, where in damage.items():
    data = bytearray(open(name, "rb").read())
    at = where(bytes(data))
    data[at:at + 8] = b"\xff" * 8
    open("hostile/damaged-" + name, "wb").write(data)
PY
