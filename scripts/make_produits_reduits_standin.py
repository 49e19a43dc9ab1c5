#!/usr/bin/env python3
"""Writes data/produits_reduits.db, the reference product map shipped beside the counter program.

The real reference map (a snapshot of one pharmacy's RarAzuvuv product ids and their EAN-13 codes) is not part
of this repository. This script writes a small stand-in with obviously fake codes, in the map format the program
reads, so that the program, its tests and its demo have a well-formed file. Its `meta` table says so under the
key "stand_in". Replace the file with the real map before shipping to a pharmacy.

Tables:
  meta(key TEXT PRIMARY KEY, value)      stand_in, num_pharma, generated_at, method, sha256
  produit_map(pid INTEGER, ean13 TEXT)   indexed on pid

Rows, all with fake codes (the CIP7 part of every CIP13 begins "000", which no medicine has):
  - 200 ids of nine digits beginning with 1, whose code is the CIP13 the arithmetic rule gives for them;
  - 40 ids of nine digits beginning with 1 whose code disagrees with that rule (another fake CIP13);
  - 40 seven-digit ids mapped to a fake CIP13;
  - 40 ids of other products, mapped to EAN-13 codes of the in-store prefix 200, which no maker uses.

Usage: scripts/make_produits_reduits_standin.py [output path]   (default: data/produits_reduits.db)
"""

import pathlib
import sqlite3
import sys

STAND_IN_NOTE = "Stand-in map with fake codes, for development and tests only; not a pharmacy's product map."


def check_digit(base12: str) -> str:
    total = sum(int(c) * (1 if i % 2 == 0 else 3) for i, c in enumerate(base12))
    return str((10 - total % 10) % 10)


def ean13(base12: str) -> str:
    return base12 + check_digit(base12)


def cip13_from_pid(pid: int) -> str:
    return ean13("3400" + str(pid)[1:])


def rows() -> list:
    out = []
    # Ids the arithmetic rule covers, agreeing with it: 1 + "9" + fake CIP7 "0000nnn".
    for n in range(1, 201):
        pid = 190000000 + n
        out.append((pid, cip13_from_pid(pid)))
    # Ids the rule covers, disagreeing with it.
    for n in range(1, 41):
        pid = 190001000 + n
        out.append((pid, ean13(f"34009000{2000 + n:04d}")))
    # Seven-digit ids (CIP7 style) mapped to a fake CIP13.
    for n in range(1, 41):
        pid = 3000000 + n
        out.append((pid, ean13(f"34009000{3000 + n:04d}")))
    # Other products: in-store EAN-13 codes.
    for n in range(1, 41):
        pid = 500000 + n
        out.append((pid, ean13(f"2000000{n:05d}")))
    return out


def write(target: pathlib.Path) -> None:
    temporary = target.with_name(target.name + ".tmp")
    temporary.unlink(missing_ok=True)
    connection = sqlite3.connect(temporary)
    try:
        connection.executescript(
            "CREATE TABLE meta (key TEXT PRIMARY KEY, value);"
            "CREATE TABLE produit_map (pid INTEGER NOT NULL, ean13 TEXT NOT NULL);"
            "CREATE INDEX idx_produit_map_pid ON produit_map (pid);"
        )
        connection.executemany(
            "INSERT INTO meta VALUES (?, ?)",
            [
                ("stand_in", STAND_IN_NOTE),
                ("num_pharma", "000000"),
                ("generated_at", "2025-01-01T00:00:00"),
                ("method", "stand-in"),
                ("sha256", "stand-in"),
            ],
        )
        connection.executemany("INSERT INTO produit_map VALUES (?, ?)", rows())
        connection.commit()
        connection.execute("VACUUM")
    finally:
        connection.close()
    temporary.replace(target)


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "data" / "produits_reduits.db"
    target.parent.mkdir(parents=True, exist_ok=True)
    write(target)
    print(f"wrote {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
