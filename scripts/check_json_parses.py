#!/usr/bin/env python3
"""Holds every JSON text that comes from outside the program to the guarded reader (core/json_read.h): the one
call of nlohmann's parser on outside bytes is the guarded reader's own, in src/core/json_read.cpp. Every other
parse call of src/ and app/ (any `parse(`, nlohmann's `accept`, `sax_parse` and binary readers, and a stream read
`in >> value`, which is nlohmann's `operator>>` for a JSON value) must be listed in cmake/json_reparses.txt, as a
re-parse of a value already in memory (a `.dump()` of a value the guarded reader built, a literal of the program's
own). Fails, one line per fault, on a call not listed and on a listed call that no file holds any more.

    scripts/check_json_parses.py [<source root>]
"""

import re
import sys
from pathlib import Path

FOLDERS = ("src", "app")
SUFFIXES = (".cpp", ".h")
# Any `parse(`, and the other readers of nlohmann's JSON class (json, ordered_json or any name of it).
CALL = re.compile(r"(?<![\w])parse\s*\(|json\w*\s*::\s*"
                  r"(accept|sax_parse|from_cbor|from_msgpack|from_bson|from_ubjson|from_bjdata)\s*\(",
                  re.IGNORECASE)
# A stream read: `in >> value;` as a whole statement, the condition of a `while` or an `if` (`while (in >> v)`,
# `if (!(in >> v))`), or `operator>>(` called by name. A shift inside an expression (`HEX[(v >> 4) & 0xF]`) and
# the closing brackets of a template (`std::vector<std::pair<a, b>> rows;`) are neither. The program reads no
# stream with `>>`: each is taken for nlohmann's reader of a JSON value, which the guarded reader bounds.
OPERAND = r"[\w.:\[\]*]+(?:\(\))?(?:->[\w.:\[\]]+(?:\(\))?)*"
STREAM_READ = re.compile(r"(?:^|[;{}]|\b(?:while|if)\s*\(\s*!?\s*\(?)\s*" + OPERAND + r"\s*>>\s*" + OPERAND
                         + r"(?:\s*>>\s*" + OPERAND + r")*\s*[;)]|\boperator\s*>>\s*\(")
# The guarded reader: its bounded parse is the one place nlohmann reads outside bytes.
GUARDED = ("src/core/json_read.cpp", "Json::parse(text)")
LISTING = "cmake/json_reparses.txt"
STRING = re.compile(r'"(?:[^"\\]|\\.)*"')


def code_of(line):
    """The line without its string literals and its line comment."""
    code = STRING.sub('""', line)
    return code.split("//", 1)[0]


def parse_calls(root):
    """(path, line number, code) of each line of src/ and app/ that calls a parser."""
    calls = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                code = code_of(line)
                if CALL.search(code) or STREAM_READ.search(code):
                    calls.append((relative, number, line.strip()))
    return calls


def listed_reparses(root):
    """{(path, call text): used} from the listing: "<path> <call text>" per line, "#" lines explain."""
    listed = {}
    for line in (root / LISTING).read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        path, _, call = line.partition(" ")
        listed[(path, call.strip())] = False
    return listed


def check(root):
    faults = []
    listed = listed_reparses(root)
    for path, number, code in parse_calls(root):
        if path == GUARDED[0] and GUARDED[1] in code:
            continue
        matches = [key for key in listed if key[0] == path and key[1] in code]
        for key in matches:
            listed[key] = True
        if not matches:
            faults.append(f"{path}:{number}: {code}: a parse outside the guarded reader (core/json_read.h); "
                          f"read outside bytes with core::parse_json, or list an in-memory re-parse in {LISTING}")
    for (path, call), used in sorted(listed.items()):
        if not used:
            faults.append(f"{LISTING}: {path} {call} is held by no file; remove it")
    return faults


def main(argv):
    if len(argv) not in (1, 2):
        print(__doc__, file=sys.stderr)
        return 2
    root = Path(argv[1]) if len(argv) == 2 else Path(__file__).resolve().parent.parent
    faults = check(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
