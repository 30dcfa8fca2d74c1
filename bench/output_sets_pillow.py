#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Pillow making one output of the photographs, as a person scripts it for each of the three
outputs of output_sets_bench.sh: every file opened, resized with LANCZOS and saved at quality 90.

    bench/output_sets_pillow.py long <side> <jpg|webp> <folder> <suffix> <photo>...
    bench/output_sets_pillow.py fill <W>x<H> <jpg|webp> <folder> <suffix> <photo>...

"long" is thumbnail() (which lets the JPEG decoder reduce the picture while decoding, as
Pillow's documentation recommends); "fill" is ImageOps.fit() on the whole decode.
"""
import os
import sys

from PIL import Image, ImageOps


def main():
    mode, size, word, folder, suffix = sys.argv[1:6]
    for path in sys.argv[6:]:
        with Image.open(path) as image:
            image = image.convert("RGB")
            if mode == "long":
                side = int(size)
                image.thumbnail((side, side), Image.LANCZOS)
            else:
                width, height = (int(n) for n in size.split("x"))
                image = ImageOps.fit(image, (width, height), Image.LANCZOS)
            name = os.path.splitext(os.path.basename(path))[0] + suffix + "." + word
            image.save(os.path.join(folder, name), "JPEG" if word == "jpg" else "WEBP",
                       quality=90)


if __name__ == "__main__":
    main()
