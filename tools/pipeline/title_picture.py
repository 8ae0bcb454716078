"""The title picture: a greyscale photograph in the 15 grey steps 0..14 of the title palette.

The scene shows each of the 100 rows twice, so the picture is the source crop shrunk to 160 x 100
(the crop's 2 : 3 shape then appears undistorted on a 4:3 display), spread over the grey steps by
error diffusion. Row 100 is never shown and is black.
"""

import os

import numpy as np
from PIL import Image

import dither
import palettes
import paths
import resample

WIDTH, HEIGHT, SHOWN_ROWS = 160, 101, 100
STEPS = 15  # indices 0..14; index 15 (full white) is left out
ONE = 256  # fixed point: one step of the 6-bit colour scale


def build():
    rgb = np.asarray(
        Image.open(os.path.join(paths.SOURCES, "title-astronaut.png")).convert("RGB"),
        dtype=np.int64,
    )
    luma = (rgb[:, :, 0] * 299 + rgb[:, :, 1] * 587 + rgb[:, :, 2] * 114 + 500) // 1000
    small = resample.area_average(luma[:, :, None], WIDTH, SHOWN_ROWS, ONE)  # 0..255 * ONE
    # Stretch the tones so that the darkest and brightest hundredth of the pixels reach the ends
    # of the grey steps.
    ordered = np.sort(small.reshape(-1))
    dark, bright = int(ordered[len(ordered) // 100]), int(ordered[len(ordered) * 99 // 100])
    top = (17 * (STEPS - 1) // 4) * ONE
    wanted = (np.clip(small, dark, bright) - dark) * top // (bright - dark)
    steps = np.array([[17 * i // 4 * ONE] for i in range(STEPS)])
    indices = dither.error_diffuse(wanted, steps, [1], -4 * ONE, top + 4 * ONE)
    pixels = bytearray(indices.astype(np.uint8).tobytes())
    pixels += bytes(WIDTH)  # row 100
    return WIDTH, HEIGHT, bytes(pixels), palettes.title_palette()
