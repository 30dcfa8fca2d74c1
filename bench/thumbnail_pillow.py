#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Pillow's thumbnails of the same photographs, the yardstick of thumbnail_bench: each file
opened, reduced while decoding with draft() and fitted into 100 x 80 with thumbnail(), on one
process and then on a pool of two. Prints the wall time per photograph (best of the rounds), and
the CPU time with one process.

    bench/thumbnail_pillow.py <rounds> <photo>...
"""
import sys
import time
from concurrent.futures import ProcessPoolExecutor

from PIL import Image

BOX = (100, 80)


def thumbnail(path):
    with Image.open(path) as image:
        image.draft("RGB", BOX)
        image.thumbnail(BOX)
        return image.size


def nothing(_):
    return None


def main():
    rounds = max(1, int(sys.argv[1]))
    photos = sys.argv[2:]
    for path in photos:  # read once, so that every round finds them in the page cache
        thumbnail(path)
    print(f"Pillow {Image.__version__}, draft() + thumbnail() into {BOX[0]} x {BOX[1]}, "
          f"{len(photos)} photographs, best of {rounds}, ms a photograph:")
    wall = cpu = float("inf")
    for _ in range(rounds):
        start, start_cpu = time.perf_counter(), time.process_time()
        for path in photos:
            thumbnail(path)
        wall = min(wall, time.perf_counter() - start)
        cpu = min(cpu, time.process_time() - start_cpu)
    print(f"  1 process   {wall * 1000 / len(photos):8.1f} ({cpu * 1000 / len(photos):5.1f} cpu)")
    with ProcessPoolExecutor(2) as pool:
        list(pool.map(nothing, range(4)))  # the workers started before the clock
        wall = float("inf")
        for _ in range(rounds):
            start = time.perf_counter()
            list(pool.map(thumbnail, photos))
            wall = min(wall, time.perf_counter() - start)
    print(f"  2 processes {wall * 1000 / len(photos):8.1f}")


if __name__ == "__main__":
    main()
