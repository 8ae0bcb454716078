"""Builds the four indexed pictures under assets/pictures/ from the sources and designs.

    make_assets.py           write the pictures
    make_assets.py --check   write nothing; exit 1 if a committed picture differs from what
                             the sources give
"""

import os
import sys

try:
    import numpy  # noqa: F401
    import PIL  # noqa: F401
except ImportError as missing:
    sys.exit(
        f"make-assets: the Python module {missing.name} is missing; "
        "install Debian's python3-numpy and python3-pil"
    )

import greets_picture
import indexed_png
import logo_picture
import paths
import title_picture
import warp_pattern

PICTURES = [
    ("title.png", title_picture.build),
    ("warp.png", warp_pattern.build),
    ("logo.png", logo_picture.build),
    ("greets.png", greets_picture.build),
]


def main(argv):
    check = "--check" in argv[1:]
    unknown = [a for a in argv[1:] if a != "--check"]
    if unknown:
        print(f"make-assets: unknown argument {unknown[0]}", file=sys.stderr)
        return 2
    stale = []
    for name, build in PICTURES:
        width, height, pixels, palette = build()
        data = indexed_png.encode(width, height, pixels, palette)
        path = os.path.join(paths.PICTURES, name)
        old = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                old = f.read()
        if old == data:
            print(f"{name}: up to date")
            continue
        if check:
            stale.append(name)
            print(f"{name}: differs from what the sources give", file=sys.stderr)
            continue
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
        print(f"{name}: written ({len(data)} bytes)")
    if stale:
        print("make-assets: rerun tools/make-assets and commit assets/pictures/", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
