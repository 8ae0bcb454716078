"""The warp picture: concentric rings of shaded bands, and the colours of the bands.

The warp scene lays the picture out twice side by side and mirrors it below its last row, so the
rings are centred on the middle of that last row: mirrored they become whole rings, and since
the pattern is symmetric about the middle column, the two copies meet without a seam.

The rings are grouped into tubes: within a tube the colour brightens band by band from its dark
edge to a light one, and the next tube starts dark again. The sharp dark-after-light edges give
the swirl lines to follow, the ramps between them make it read as bent, shaded surfaces.
"""

import math

import palettes

WIDTH, HEIGHT = 160, 101
BAND = 29  # width of one band, in eighths of a pixel

# The tubes from the centre outwards, each listed from its dark edge to its light one.
TUBES = [
    [255],  # white core (fixed entry)
    [202, 203, 204, 205],  # gold
    [16, 17, 18, 19, 20, 1],  # dark red to orange (1 is fixed)
    [192, 193, 194, 195, 196, 197, 198, 199, 200],  # deep green to pale green
    [64, 65, 66, 67, 15],  # navy to white (15 is fixed)
    [48, 49, 50, 51, 56],  # plum to pink
    [160, 161, 176],  # teal
]


def _ramp(dark, light, steps):
    """`steps` colours from dark to light, evenly spaced, rounded to whole 6-bit values."""
    return [
        tuple(
            (d * (steps - 1 - i) + l * i + (steps - 1) // 2) // (steps - 1)
            for d, l in zip(dark, light)
        )
        for i in range(steps)
    ]


def _band_colours():
    colours = {}
    for index, c in zip(TUBES[1], _ramp((36, 20, 0), (63, 54, 20), 4)):
        colours[index] = c
    for index, c in zip(TUBES[2][:-1], _ramp((24, 2, 6), (59, 30, 20), 5)):
        colours[index] = c
    for index, c in zip(TUBES[3], _ramp((0, 12, 4), (44, 63, 36), 9)):
        colours[index] = c
    for index, c in zip(TUBES[4][:-1], _ramp((4, 6, 30), (28, 42, 62), 4)):
        colours[index] = c
    for index, c in zip(TUBES[5], _ramp((20, 2, 24), (60, 40, 63), 5)):
        colours[index] = c
    for index, c in zip(TUBES[6], _ramp((0, 24, 28), (20, 56, 58), 3)):
        colours[index] = c
    return colours


def palette():
    """The warp palette: the fixed entries, the bands' colours, black elsewhere."""
    entries = [palettes.BLACK] * 256
    for i, c in palettes.WARP_FIXED.items():
        entries[i] = c
    for i, c in _band_colours().items():
        assert i not in palettes.WARP_FIXED, f"warp entry {i} is fixed"
        entries[i] = c
    return entries


def build():
    sequence = [index for tube in TUBES for index in tube]
    pixels = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            # Distance from the centre (79.5, 100) in eighths of a pixel, in integers.
            d = math.isqrt(16 * (2 * x - 159) ** 2 + 64 * (y - 100) ** 2)
            pixels.append(sequence[(d // BAND) % len(sequence)])
    return WIDTH, HEIGHT, bytes(pixels), palette()
