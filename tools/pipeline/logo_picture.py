"""The logo picture, read from its pixel design in assets/designs/logo.txt.

In the design '#' is lettering (index 2) and '.' is ground (index 1); every other line that does
not consist of these two characters is a comment. The logo scene shows it with the warp palette
loaded, so that is the palette the picture carries.
"""

import os

import paths
import warp_pattern

WIDTH, HEIGHT = 47, 50
GROUND, LETTERING = 1, 2


def build():
    path = os.path.join(paths.DESIGNS, "logo.txt")
    rows = []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith(";"):
                continue
            if len(line) != WIDTH or set(line) - {"#", "."}:
                raise SystemExit(f"{path}:{number}: a row is {WIDTH} characters of '#' and '.'")
            rows.append(line)
    if len(rows) != HEIGHT:
        raise SystemExit(f"{path}: the design has {len(rows)} rows, the logo {HEIGHT}")
    pixels = bytes(LETTERING if ch == "#" else GROUND for row in rows for ch in row)
    return WIDTH, HEIGHT, pixels, warp_pattern.palette()
