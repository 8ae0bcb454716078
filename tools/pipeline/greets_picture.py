"""The greets picture: a colour photograph in 153 palette indices.

The visible part, 130 x 200, shows the source crop (13 : 24, the shape these pixels have on a 4:3
display). Its colours are scaled so that none exceeds the palette's brightest component, reduced
to 152 colours (median cut refined by k-means) and spread by error diffusion over those colours
plus black. The last 577 bytes of the picture are black; they are the bottom of the picture,
which the scene's scroll-out relies on being empty.
"""

import os

import numpy as np
from PIL import Image

import dither
import palettes
import paths
import quantise
import resample

WIDTH, HEIGHT, SHOWN_ROWS = 130, 201, 200
BLACK_TAIL = 577  # bytes at the end that are index 0
PHOTO_PIXELS = WIDTH * HEIGHT - BLACK_TAIL
COLOURS = 152  # the photograph's own colours; with black that makes 153 indices
ONE = 256  # fixed point: one step of the 6-bit colour scale
WEIGHTS = [3, 4, 2]  # how much red, green and blue differences count (roughly the eye's)
ROUNDS = 16


def _luma(c):
    return 299 * c[0] + 587 * c[1] + 114 * c[2]


def _colours_from(points, count):
    centres = quantise.median_cut(points, count, np.array(WEIGHTS))
    centres = quantise.kmeans(points, centres, np.array(WEIGHTS), ROUNDS)
    six = np.clip((centres + ONE // 2) // ONE, 0, palettes.GREETS_BRIGHTEST)
    distinct = {tuple(int(v) for v in c) for c in six} - {palettes.BLACK}
    return sorted(distinct, key=lambda c: (_luma(c), c))


def build():
    rgb = np.asarray(
        Image.open(os.path.join(paths.SOURCES, "greets-coffee.png")).convert("RGB"), dtype=np.int64
    )
    small = resample.area_average(rgb, WIDTH, SHOWN_ROWS, ONE)  # 0..255 * ONE
    wanted = small * palettes.GREETS_BRIGHTEST // 255
    photo_rows = (PHOTO_PIXELS + WIDTH - 1) // WIDTH
    wanted = wanted[:photo_rows]
    points = wanted.reshape(-1, 3)[:PHOTO_PIXELS]

    # Colours that the dithering leaves unused or that round to the same 6-bit value would fall
    # short of the count, so ask the quantiser for more (or fewer) until exactly COLOURS are used.
    count = COLOURS
    for _ in range(40):
        colours = _colours_from(points, count)
        choices = np.array([palettes.BLACK] + colours, dtype=np.int64) * ONE
        picked = dither.error_diffuse(
            wanted, choices, WEIGHTS, -8 * ONE, (palettes.GREETS_BRIGHTEST + 8) * ONE
        )
        picked = picked.reshape(-1)[:PHOTO_PIXELS]
        used = sorted(set(int(p) for p in picked) - {0})
        if len(used) == COLOURS:
            break
        count += COLOURS - len(used)
    else:
        raise SystemExit("greets picture: could not settle on exactly 152 used colours")

    # A colour that no pixel took changed no choice, so dropping it changes no pixel.
    slots = palettes.GREETS_FREE[:COLOURS]
    index_of = np.zeros(len(colours) + 1, dtype=np.uint8)
    for slot, position in zip(slots, used):
        index_of[position] = slot
    pixels = bytes(index_of[picked].tobytes()) + bytes(BLACK_TAIL)
    palette = [palettes.BLACK] * 256
    for i, c in palettes.GREETS_FIXED.items():
        palette[i] = c
    for slot, position in zip(slots, used):
        palette[slot] = colours[position - 1]
    return WIDTH, HEIGHT, pixels, palette
