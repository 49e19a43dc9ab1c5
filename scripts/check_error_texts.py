#!/usr/bin/env python3
"""Holds every error's text to core::error_text (core/error_text.h), the one that says a std::error_code in UTF-8,
in the program's French or in the system's own words. std::error_code::message() and a category's message(n) give
the C runtime's words instead: English on this machine, the ANSI code page on Windows (garbled once read as UTF-8),
"Unknown error" for a code the runtime has no text for. Fails, one line per fault, on a call of a member named
message in src/ and app/ outside error_text itself: the program's own classes name no member so, so that such a
call is an error code's or a category's.
A call is the member's name after "." or "->" followed by "("; a declaration or a definition of a category's
message() is not one. Comments, literals and directives are not code.

    scripts/check_error_texts.py [<source root>]
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cpp_tokens  # noqa: E402

FOLDERS = ("src", "app")
SUFFIXES = (".cpp", ".h")
# Where an error code's own message is read: the category of the program's own words it in French.
ERROR_TEXT = ("src/core/error_text.cpp",)
INSTEAD = "say the error with core::error_text (core/error_text.h)"


def faults_of(toks):
    """(line, what) of each call of a member named message."""
    found = []
    for i, tok in enumerate(toks):
        if (tok.kind == "id" and tok.text == "message" and i > 0 and toks[i - 1].text in (".", "->")
                and i + 1 < len(toks) and toks[i + 1].text == "("):
            found.append((tok.line, "message() gives the C runtime's words for an error, English or in the ANSI "
                                    "code page"))
    return found


def check(root):
    """The faults of the tree at `root`."""
    faults = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            if relative in ERROR_TEXT:
                continue
            text = path.read_text(encoding="utf-8")
            lines = cpp_tokens.source_lines(text)
            for number, what in faults_of(cpp_tokens.tokens(text)):
                faults.append(f"{relative}:{number}: {lines[number - 1].strip()}: {what}; {INSTEAD}")
    return faults


if __name__ == "__main__":
    sys.exit(cpp_tokens.run_check(sys.argv, __doc__, check))
