"""Cuts the source photographs for the title and greets pictures out of scikit-image's samples.

The crops keep the sample's own pixels (no scaling, no colour change); make_assets.py does the
rest. Each crop has the shape of the area the picture covers on a 4:3 display, so nothing is
stretched: the title's 160 x 100 pixels, every row shown twice, cover 160 x 240 square units
(2 : 3); the greets picture's 130 x 200 visible pixels cover 130 x 240 (13 : 24).
"""

import hashlib
import os
import sys

import skimage.data
from PIL import Image

import paths

# name in assets/sources, sample file, crop box (left, top, width, height)
CROPS = [
    ("title-astronaut.png", "astronaut.png", (60, 0, 300, 450)),
    ("greets-coffee.png", "coffee.png", (186, 8, 208, 384)),
]


def main():
    data_dir = os.path.dirname(skimage.data.__file__)
    for name, sample, (left, top, width, height) in CROPS:
        source = os.path.join(data_dir, sample)
        with open(source, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        image = Image.open(source).convert("RGB")
        crop = image.crop((left, top, left + width, top + height))
        out = os.path.join(paths.SOURCES, name)
        crop.save(out, optimize=False)
        print(f"{name}: {sample} sha256 {digest}, box {width}x{height}+{left}+{top}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
