#!/usr/bin/env python3
"""Draws the up and down arrows of the program's spin boxes and drop-down lists (src/ui/shell/images/), at 1x
(10 x 6 px) and 2x (20 x 12 px): a triangle in the fields' slate grey (#64748B), its edges smoothed by 8 x 8
samples per pixel. Only Python's own zlib: run it again to redraw them after a change of colour or size."""

import struct
import sys
import zlib
from pathlib import Path

SLATE = (0x64, 0x74, 0x8B)
SAMPLES = 8


def coverage(width: int, height: int, px: int, py: int, pointing_down: bool) -> float:
    """Share of the pixel (px, py) inside the triangle that spans the image's width at its base."""
    inside = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            depth = y if pointing_down else height - y  # distance from the base
            half_width = (width / 2) * (1 - depth / height)
            inside += abs(x - width / 2) <= half_width
    return inside / (SAMPLES * SAMPLES)


def png(width: int, height: int, pointing_down: bool) -> bytes:
    rows = b""
    for py in range(height):
        row = bytearray([0])  # filter: none
        for px in range(width):
            alpha = round(255 * coverage(width, height, px, py, pointing_down))
            row += bytes(SLATE) + bytes([alpha]) if alpha else bytes(4)
        rows += bytes(row)

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main() -> int:
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src/ui/shell/images"
    for name, pointing_down in (("arrow_down", True), ("arrow_up", False)):
        (folder / f"{name}.png").write_bytes(png(10, 6, pointing_down))
        (folder / f"{name}@2x.png").write_bytes(png(20, 12, pointing_down))
    return 0


if __name__ == "__main__":
    sys.exit(main())
