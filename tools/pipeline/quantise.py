"""Chooses a set of colours for a photograph: median cut, refined by k-means, all in integers."""

import numpy as np


def _nearest(points, centres, weights):
    best = np.zeros(len(points), dtype=np.int64)
    best_d = None
    for i, c in enumerate(centres):
        d = (((points - c) ** 2) * weights).sum(axis=1)
        if best_d is None:
            best_d = d
        else:
            closer = d < best_d
            best[closer] = i
            best_d = np.where(closer, d, best_d)
    return best


def median_cut(points, count, weights):
    """Splits the points into `count` boxes, always the box with the widest weighted spread, at the
    median of that channel. Returns the boxes' integer means."""
    boxes = [np.asarray(points, dtype=np.int64)]
    while len(boxes) < count:
        spreads = []
        for b in boxes:
            if len(b) < 2:
                spreads.append(-1)
                continue
            spreads.append(int(((b.max(axis=0) - b.min(axis=0)) * weights).max()))
        pick = int(np.argmax(spreads))
        if spreads[pick] <= 0:
            break
        b = boxes.pop(pick)
        channel = int(np.argmax((b.max(axis=0) - b.min(axis=0)) * weights))
        order = np.lexsort(tuple(b[:, c] for c in reversed(range(b.shape[1]))) + (b[:, channel],))
        b = b[order]
        half = len(b) // 2
        boxes[pick:pick] = [b[:half], b[half:]]
    return np.array([(b.sum(axis=0) + len(b) // 2) // len(b) for b in boxes], dtype=np.int64)


def kmeans(points, centres, weights, rounds):
    """Lloyd's refinement with integer means; a centre that loses all its points stays put."""
    points = np.asarray(points, dtype=np.int64)
    centres = np.array(centres, dtype=np.int64)
    for _ in range(rounds):
        owner = _nearest(points, centres, weights)
        moved = False
        for i in range(len(centres)):
            mine = points[owner == i]
            if len(mine) == 0:
                continue
            mean = (mine.sum(axis=0) + len(mine) // 2) // len(mine)
            if not np.array_equal(mean, centres[i]):
                centres[i] = mean
                moved = True
        if not moved:
            break
    return centres
