#!/usr/bin/env python3
"""Writes data/opioid_palier2_cips.json, the step-II opioid code list shipped beside the counter program.

The real list of step-II opioid presentations is not part of this repository. This script writes a small
stand-in with obviously fake codes so that the program
and its demo have a well-formed file to read. The key "stand_in" says so inside the file; the program ignores
every key but "cip13". Replace the file with the real list before shipping to a pharmacy.

Usage: scripts/make_opioid_standin.py [output path]   (default: data/opioid_palier2_cips.json)
"""

import json
import pathlib
import sys

# A CIP13 is "34009", the 7-digit CIP7 and a check digit. The stand-in puts zeros where "34009" stands and
# CIP7s made of zeros and a serial number, which no medicine has.
FAKE_PREFIX = "00000"


def fake_cip13(serial: int) -> str:
    return f"{FAKE_PREFIX}{serial:07d}0"


def standin_list() -> dict:
    return {
        "stand_in": "Stand-in list with fake codes, for development and tests only; not a list of medicines.",
        "cip13": [fake_cip13(serial) for serial in range(1, 7)],
    }


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "data" / "opioid_palier2_cips.json"
    target.parent.mkdir(parents=True, exist_ok=True)
    text = json.dumps(standin_list(), ensure_ascii=False, indent=2) + "\n"
    temporary = target.with_name(target.name + ".tmp")
    temporary.write_text(text, encoding="utf-8")
    temporary.replace(target)
    print(f"wrote {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
