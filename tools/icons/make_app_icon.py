#!/usr/bin/python3
"""Writes the application icon of the packages, in the sizes of the freedesktop "hicolor" theme,
from the maker's mark in the about box's logo strip (source/data/images/logo.png).

The strip holds 37 frames of 240 x 240 pixels; the last one is the finished mark. It is cropped to
the mark with a margin of 1/16 of the icon on every side (the theme's icons fill their square; the
about box's frame leaves more air), and reduced with a Lanczos filter. Only sizes up to the
artwork's own are made: a larger icon would be an enlargement of the same pixels.

    make_app_icon.py OUTPUT_FOLDER [NAME]

writes OUTPUT_FOLDER/hicolor/<n>x<n>/apps/NAME.png (NAME defaults to basalt-power-amp) and prints
one line per file.
"""
import os
import sys

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STRIP = os.path.join(ROOT, "source", "data", "images", "logo.png")
FRAME = 240          # frame height and width in the strip, pixels
FRAMES = 37          # frames in the strip; the last is the finished mark
# The theme's usual application sizes; 256 and above would enlarge the 240-pixel artwork.
SIZES = [16, 22, 24, 32, 48, 64, 128]


def mark():
    strip = Image.open(STRIP).convert("RGBA")
    if strip.size != (FRAME, FRAME * FRAMES):
        sys.exit(f"make_app_icon: {STRIP} is {strip.size[0]} x {strip.size[1]}, "
                 f"expected the {FRAMES}-frame strip of {FRAME} x {FRAME}")
    last = strip.crop((0, FRAME * (FRAMES - 1), FRAME, FRAME * FRAMES))
    box = last.getbbox()
    if box is None:
        sys.exit("make_app_icon: the last frame of the logo strip is empty")
    # A square around the mark's centre, the mark's larger side plus the margin on both sides.
    side = max(box[2] - box[0], box[3] - box[1])
    side = int(round(side * 8 / 7))
    cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    square = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    square.paste(last, (int(round(side / 2 - cx)), int(round(side / 2 - cy))))
    return square


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_app_icon.py OUTPUT_FOLDER [NAME]")
    out = sys.argv[1]
    name = sys.argv[2] if len(sys.argv) == 3 else "basalt-power-amp"
    source = mark()
    for size in SIZES:
        folder = os.path.join(out, "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"{name}.png")
        # Pillow's Lanczos reduction works on premultiplied alpha for RGBA, so the transparent
        # surroundings do not darken the mark's edge.
        source.resize((size, size), Image.LANCZOS).save(path, optimize=True)
        print(f"icon: {path}")


if __name__ == "__main__":
    main()
