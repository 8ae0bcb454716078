"""Floyd-Steinberg error diffusion to a fixed set of colours, in integers.

Rows are walked in serpentine order (left to right, then right to left) so that the error does
not drift one way. Everything is integer arithmetic, so every run gives the same pixels.
"""

import numpy as np


def error_diffuse(targets, colours, weights, low, high):
    """Picks for each pixel one of `colours` and spreads the error to the unvisited neighbours.

    targets: integer array (height, width, k), the wanted colour of each pixel;
    colours: integer array (n, k) in the same units; weights: k integers, how much each channel's
    difference counts when the nearest colour is chosen; low, high: bounds that a pixel's wanted
    colour plus its inherited error is clamped to, so that errors cannot pile up without end.
    Returns an array (height, width) of positions in `colours`; ties go to the lower position.
    """
    targets = np.asarray(targets, dtype=np.int64)
    colours = np.asarray(colours, dtype=np.int64)
    weights = np.asarray(weights, dtype=np.int64)
    height, width, k = targets.shape
    out = np.zeros((height, width), dtype=np.int64)
    # Inherited error, sixteen times too large (the kernel's weights are sixteenths).
    here = np.zeros((width + 2, k), dtype=np.int64)
    below = np.zeros((width + 2, k), dtype=np.int64)
    for y in range(height):
        forward = y % 2 == 0
        xs = range(width) if forward else range(width - 1, -1, -1)
        step = 1 if forward else -1
        for x in xs:
            want = targets[y, x] + (here[x + 1] >> 4)
            want = np.clip(want, low, high)
            d = colours - want
            best = int(np.argmin((d * d * weights).sum(axis=1)))
            out[y, x] = best
            err = want - colours[best]
            here[x + 1 + step] += err * 7
            below[x + 1 - step] += err * 3
            below[x + 1] += err * 5
            below[x + 1 + step] += err * 1
        here, below = below, np.zeros_like(below)
    return out
