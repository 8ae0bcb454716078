"""Writes 8-bit indexed PNG files byte for byte the same on every run.

Only the chunks a palette picture needs are written (IHDR, PLTE, IDAT, IEND): no time stamp, no
gamma, no text. The palette is always written whole, 256 entries.
"""

import struct
import zlib


def expand_component(c6):
    """A colour-table component (0..63) on the 8-bit scale, as the screen shows it: its top bits
    repeated in the low ones."""
    return (c6 << 2) | (c6 >> 4)


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode(width, height, pixels, palette6):
    """PNG bytes of a width x height picture of palette indices with a 6-bit palette.

    pixels: bytes, row after row; palette6: 256 (r, g, b) tuples of 0..63.
    """
    assert len(pixels) == width * height, "pixel count does not match the size"
    assert len(palette6) == 256, "a palette has 256 entries"
    plte = bytearray()
    for entry in palette6:
        for c in entry:
            assert 0 <= c <= 63, f"palette component {c} outside 0..63"
            plte.append(expand_component(c))
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter type None: small pictures of few indices pack well enough
        raw += pixels[y * width : (y + 1) * width]
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + _chunk(b"IHDR", ihdr)
        + _chunk(b"PLTE", bytes(plte))
        + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + _chunk(b"IEND", b"")
    )
