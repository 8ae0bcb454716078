"""Shrinks a picture by exact area averaging, in integers so that every run gives the same result.

Each output pixel is the mean of the source area it covers, with source pixels that it covers only
in part weighted by the part covered. The horizontal and vertical factors may differ.
"""

import numpy as np


def _weights(source_size, out_size):
    # Source pixel i spans [i * out_size, (i + 1) * out_size) and output pixel j spans
    # [j * source_size, (j + 1) * source_size) on a common integer axis; the weight is the overlap.
    w = np.zeros((out_size, source_size), dtype=np.int64)
    for j in range(out_size):
        lo, hi = j * source_size, (j + 1) * source_size
        for i in range(lo // out_size, min(source_size, (hi + out_size - 1) // out_size)):
            overlap = min(hi, (i + 1) * out_size) - max(lo, i * out_size)
            if overlap > 0:
                w[j, i] = overlap
    return w


def area_average(channels, out_width, out_height, scale):
    """channels: array (height, width, k) of integers. Returns (out_height, out_width, k) integer
    means multiplied by `scale`, rounded to nearest."""
    src = np.asarray(channels, dtype=np.int64)
    height, width = src.shape[0], src.shape[1]
    wy = _weights(height, out_height)  # rows sum to height
    wx = _weights(width, out_width)  # rows sum to width
    rows = np.tensordot(wy, src, axes=(1, 0))  # (out_height, width, k)
    out = np.tensordot(rows, wx, axes=(1, 1)).transpose(0, 2, 1)  # (out_height, out_width, k)
    total = height * width
    return (out * scale + total // 2) // total
