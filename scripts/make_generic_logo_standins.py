#!/usr/bin/env python3
"""Writes stand-in generic-maker logos into data/logos_generiqueurs/, the logo folder shipped beside the program.

The makers' real logos are not part of this repository. This script draws, for every logo file name the counter
knows, a plain grey chip holding the maker's display name and the words "STAND-IN", so that the program and its
demo have images to load and nobody mistakes them for real artwork. Each PNG also carries a text chunk
"Comment: stand-in logo, not the maker's artwork". Replace the files with the real logos before shipping.

Only the Python standard library is used (a 5x7 bitmap font and a minimal PNG writer).

Usage: scripts/make_generic_logo_standins.py [output folder]   (default: data/logos_generiqueurs)
"""

import pathlib
import struct
import sys
import zlib

# Display name -> logo file name, as the counter's logo table holds them. VIATRIS and MYLAN share one file.
LOGO_FILES = {
    "ARROW": "arrow.png",
    "BIOGARAN": "biogaran.png",
    "CRISTERS": "cristers.png",
    "EG LABO": "eglabo.png",
    "EG": "eg.png",
    "SANDOZ": "sandoz.png",
    "TEVA": "teva.png",
    "VIATRIS": "viatris.png",
    "MYLAN": "viatris.png",
    "ZENTIVA": "zentiva.png",
    "ZYDUS": "zydus.png",
    "ACCORD": "accord.png",
    "AMGEN": "amgen.png",
    "BIOCON": "biocon.png",
    "ADVANZ": "advanz.png",
    "BAILLEUL": "bailleul.png",
    "CURATEQ": "curateq.png",
    "FORMYCON": "formycon.png",
    "FRESENIUS KABI": "fresenius_kabi.png",
    "MEDGEN": "medgen.png",
    "MUNDIPHARMA": "mundipharma.png",
    "PFIZER": "pfizer.png",
    "QILU": "qilu.png",
    "RATIOPHARM": "ratiopharm.png",
    "RICHTER": "richter.png",
    "ROVI": "rovi.png",
    "SAMSUNG BIOEPIS": "samsung_bioepis.png",
    "SIFI": "sifi.png",
    "STADA": "stada.png",
    "SUBSTIPHARM": "substipharm.png",
    "TECHDOW": "techdow.png",
    "THEA": "thea.png",
    "THERAMEX": "theramex.png",
    "TRB CHEMEDICA": "trb_chemedica.png",
    "VENIPHARM": "venipharm.png",
}

STAND_IN_TEXT = "STAND-IN"
COMMENT = "stand-in logo, not the maker's artwork"

# 5x7 glyphs, one string of five "#"/"." per row.
FONT = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "J": ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "-": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}

PIXEL = 2  # each font dot is PIXEL x PIXEL image pixels
MARGIN = 6
LINE_GAP = 4
BACKGROUND = (0xE5, 0xE7, 0xEB)
BORDER = (0x9C, 0xA3, 0xAF)
INK = (0x37, 0x41, 0x51)
STAND_IN_INK = (0xB9, 0x1C, 0x1C)


def text_width(text: str) -> int:
    return (len(text) * 6 - 1) * PIXEL


def draw_text(pixels, x0: int, y0: int, text: str, colour) -> None:
    for index, char in enumerate(text):
        glyph = FONT.get(char, FONT[" "])
        for row, line in enumerate(glyph):
            for col, dot in enumerate(line):
                if dot != "#":
                    continue
                for dy in range(PIXEL):
                    for dx in range(PIXEL):
                        pixels[y0 + row * PIXEL + dy][x0 + (index * 6 + col) * PIXEL + dx] = colour


def render(name: str):
    line_h = 7 * PIXEL
    width = max(text_width(name), text_width(STAND_IN_TEXT)) + 2 * MARGIN
    height = 2 * line_h + LINE_GAP + 2 * MARGIN
    pixels = [[BACKGROUND] * width for _ in range(height)]
    for x in range(width):
        pixels[0][x] = pixels[height - 1][x] = BORDER
    for y in range(height):
        pixels[y][0] = pixels[y][width - 1] = BORDER
    draw_text(pixels, MARGIN, MARGIN, name, INK)
    draw_text(pixels, MARGIN, MARGIN + line_h + LINE_GAP, STAND_IN_TEXT, STAND_IN_INK)
    return width, height, pixels


def chunk(kind: bytes, data: bytes) -> bytes:
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(width: int, height: int, pixels) -> bytes:
    raw = b"".join(b"\x00" + bytes(channel for pixel in row for channel in pixel) for row in pixels)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        + chunk(b"tEXt", b"Comment\x00" + COMMENT.encode("latin-1"))
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "data" / "logos_generiqueurs"
    folder.mkdir(parents=True, exist_ok=True)
    # One image per file; a file shared by two names shows the first name of the table.
    names_by_file = {}
    for name, file_name in LOGO_FILES.items():
        names_by_file.setdefault(file_name, name)
    for file_name, name in names_by_file.items():
        (folder / file_name).write_bytes(png_bytes(*render(name)))
    (folder / "STAND-IN.txt").write_text(
        "These PNG files are stand-ins drawn by scripts/make_generic_logo_standins.py: grey chips with the\n"
        "maker's name and the words STAND-IN, not the makers' logos. Replace them with the real artwork.\n",
        encoding="utf-8",
    )
    print(f"wrote {len(names_by_file)} stand-in logos to {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
