"""The palette entries that the scenes rely on; the pictures' own colours fill the rest."""

BLACK = (0, 0, 0)
WHITE = (63, 63, 63)


def title_palette():
    """A grey scale in entries 0..15 (17 x index / 4, rounded down), black to 254, white at 255."""
    palette = [BLACK] * 256
    for i in range(16):
        palette[i] = (17 * i // 4,) * 3
    palette[255] = WHITE
    return palette


# Entries 0..15 and 255 of the warp palette. The logo scene draws with this palette too and
# recolours entries 0, 1 and 2.
WARP_FIXED = {
    0: BLACK,
    1: (63, 41, 28),
    2: (39, 39, 0),
    3: (63, 31, 63),
    4: (63, 61, 16),
    5: (42, 0, 42),
    6: (42, 21, 0),
    7: (42, 42, 42),
    8: (21, 21, 21),
    9: (21, 21, 63),
    10: (21, 63, 21),
    11: (21, 63, 63),
    12: (63, 21, 21),
    13: (63, 21, 63),
    14: (63, 63, 21),
    15: (63, 63, 63),
    255: WHITE,
}

# The greets palette's fixed entries: black for the cube's wiped window, a beige in 1..7, the
# divider's brown at 250 and the cube's light grey at 255.
GREETS_FIXED = dict(
    [(0, BLACK)]
    + [(i, (54, 47, 36)) for i in range(1, 8)]
    + [(250, (51, 40, 26)), (255, (54, 51, 45))]
)
GREETS_BRIGHTEST = 56  # no component of the greets palette exceeds this
# Entries the photograph's own colours may take: all but the fixed ones.
GREETS_FREE = [i for i in range(256) if i not in GREETS_FIXED]
