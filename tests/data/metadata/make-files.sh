#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates the WebP, AVIF, HEIF and JPEG XL files with a colour profile, EXIF and XMP of this
# folder, written by other programs than ours: Debian's own encoders (webp, libavif-bin,
# libheif-examples, libjxl-tools) and exiftool. The tests do not run it: they read the committed
# files. Everything is made from nothing but a gradient and a profile made by the colour engine.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The profile: Display P3's primaries with sRGB's curve (make_profile.c, LittleCMS).
cc -O1 -o "$work/make_profile" make_profile.c $(pkg-config --cflags --libs lcms2)
"$work/make_profile" wide.icc

# The pixels, 32 x 24, and the same with the profile: the reference every file must show.
convert -size 32x24 gradient:tomato-navy -fill limegreen -draw "rectangle 4,4 12,12" \
    -define png:exclude-chunks=date,time PNG24:"$work/plain.png"
cp "$work/plain.png" ref-wide.png
exiftool -q -overwrite_original "-ICC_Profile<=wide.icc" ref-wide.png

# An EXIF block (Orientation 6, which these formats leave to their own rotation boxes) and an
# XMP packet, taken out of a JPEG that exiftool wrote them into.
convert -size 8x8 xc:grey "$work/carrier.jpg"
exiftool -q -overwrite_original -Orientation#=6 -Make="Nadu Test Camera" -Model="Model Eight" \
    -DateTimeOriginal="2026:08:01 12:00:00" -ExifImageWidth=99 -ExifImageHeight=77 \
    -XMP-dc:Description="Written by another program" -XMP-tiff:Orientation#=6 "$work/carrier.jpg"
exiftool -b -EXIF "$work/carrier.jpg" > "$work/exif.tiff"
exiftool -b -XMP "$work/carrier.jpg" > "$work/xmp.xml"
# WebP writers differ: some put "Exif\0\0" before the block. This one does.
{ printf 'Exif\0\0'; cat "$work/exif.tiff"; } > "$work/exif-prefixed.bin"

# WebP: lossless, the three chunks added by webpmux. (The files are lossless or nearly so: the
# tests tell right colours from wrong ones by a margin that 4:2:0 chroma would eat.)
cwebp -quiet -lossless "$work/plain.png" -o "$work/a.webp"
webpmux -set icc wide.icc "$work/a.webp" -o "$work/b.webp" >/dev/null 2>&1
webpmux -set exif "$work/exif-prefixed.bin" "$work/b.webp" -o "$work/c.webp" >/dev/null 2>&1
webpmux -set xmp "$work/xmp.xml" "$work/c.webp" -o webp-meta.webp >/dev/null 2>&1

# AVIF: the ICC profile and both blocks from avifenc; and one that names its primaries by
# number (Display P3, sRGB's transfer) instead of carrying a profile.
avifenc -j 1 -s 6 --min 0 --max 10 --icc wide.icc --exif "$work/exif.tiff" --xmp "$work/xmp.xml" \
    "$work/plain.png" avif-meta.avif >/dev/null
avifenc -j 1 -s 6 --min 0 --max 10 --cicp 12/13/1 "$work/plain.png" avif-nclx-p3.avif >/dev/null

# HEIF: heif-enc takes the PNG's profile; exiftool adds the EXIF block and the XMP packet.
heif-enc -L -p chroma=444 ref-wide.png -o heic-meta.heic >/dev/null
exiftool -q -overwrite_original -tagsFromFile "$work/carrier.jpg" -EXIF:all -XMP:all heic-meta.heic

# JPEG XL: lossless (the profile kept as it is) and lossy (XYB), each in a container to which
# exiftool adds the EXIF and XML boxes.
cjxl --quiet -d 0 --container=1 ref-wide.png jxl-meta-lossless.jxl
cjxl --quiet -d 1 --container=1 ref-wide.png jxl-meta-lossy.jxl
for f in jxl-meta-lossless.jxl jxl-meta-lossy.jxl; do
    exiftool -q -overwrite_original -tagsFromFile "$work/carrier.jpg" -EXIF:all -XMP:all "$f"
done
# And one whose EXIF and XML boxes are Brotli-compressed, written with libjxl itself
# (jxl_compressed_boxes.c), losslessly from the plain pixels as sRGB.
convert "$work/plain.png" "$work/plain.ppm"
cc -O1 -o "$work/jxl_compressed_boxes" jxl_compressed_boxes.c $(pkg-config --cflags --libs libjxl)
"$work/jxl_compressed_boxes" "$work/plain.ppm" "$work/exif.tiff" "$work/xmp.xml" jxl-compressed-boxes.jxl
