#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the animated GIF of the animation benchmark: 100 frames of 480 x 270, a window moving
# slowly over a photograph (as a screen recording or a film clip turned into GIF would), with a
# ball bouncing over it; each frame with its own palette of 256 colours, 40 ms a frame, looped.
#   make_animation.py <photograph> <output.gif>
import sys

from PIL import Image, ImageDraw

photo = Image.open(sys.argv[1]).convert("RGB")
scale = 720 / photo.height
photo = photo.resize((max(int(photo.width * scale), 960), 720), Image.BICUBIC)
frames = []
for f in range(100):
    left = f * (photo.width - 480) // 99
    top = (f * 3) % (photo.height - 270)
    frame = photo.crop((left, top, left + 480, top + 270))
    draw = ImageDraw.Draw(frame)
    x = 40 + (f * 9) % 400
    y = 200 - abs((f * 13) % 160 - 80)
    draw.ellipse((x, y, x + 40, y + 40), fill=(230, 40, 30), outline=(255, 255, 255))
    frames.append(frame.quantize(colors=256, method=Image.Quantize.MEDIANCUT))
frames[0].save(sys.argv[2], save_all=True, append_images=frames[1:], duration=40, loop=0,
               optimize=False)
