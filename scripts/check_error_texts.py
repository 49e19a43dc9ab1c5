#!/usr/bin/env python3
"""Holds every error's text to core::error_text (core/error_text.h), the one that says a std::error_code in UTF-8,
in the program's French or in the system's own words. std::error_code::message() and a category's message(n) give
the C runtime's words instead: English on this machine, the ANSI code page on Windows (garbled once read as UTF-8),
"Unknown error" for a code the runtime has no text for. Fails, one line per fault, on a call of a member named
message in src/ and app/ outside error_text itself: the program's own classes name no member so, so that such a
call is an error code's or a category's.
A call is the member's name after "." or "->" followed by "("; a declaration or a definition of a category's
message() is not one. Comments, literals and directives are not code.
A std::system_error's what() appends the same words to its text, so the check also fails
- on a std::system_error or a std::filesystem::filesystem_error made anywhere but in core::SystemFailure
  (core/system_failure.h), whose what() says the cause through error_text: the type's name followed by "(" or
  "{", or by a name and then "(", "{" or "=" (a variable, or a function that returns one);
- on the what() of one caught as such (`catch (const std::system_error& name)`, then `name.what(` in its block):
  core::system_error_text says it.
A line of WAITING (file, the fault's words) lets one file keep one fault while its owner mends it; a line that
matches no fault any more fails the check too.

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
# Where the program's system errors are made and a caught one's text is read.
SYSTEM_FAILURE = ("src/core/system_failure.cpp", "src/core/system_failure.h")
SYSTEM_ERRORS = ("system_error", "filesystem_error")
MADE = "a std::system_error's what() appends the C runtime's words, English or in the ANSI code page"
CAUGHT_WHAT = "the what() of a caught system error is the C runtime's words, English or in the ANSI code page"
INSTEAD_MADE = "throw core::SystemFailure (core/system_failure.h: system_failure, errno_failure)"
INSTEAD_CAUGHT = "say it with core::system_error_text (core/system_failure.h)"
# (file, the fault's words): faults left to the files' owners, each matched by exactly the faults it names.
WAITING = ()


def faults_of(toks):
    """(line, what) of each call of a member named message."""
    found = []
    for i, tok in enumerate(toks):
        if (tok.kind == "id" and tok.text == "message" and i > 0 and toks[i - 1].text in (".", "->")
                and i + 1 < len(toks) and toks[i + 1].text == "("):
            found.append((tok.line, "message() gives the C runtime's words for an error, English or in the ANSI "
                                    "code page"))
    return found


def made_faults_of(toks):
    """(line, what) of each std::system_error or filesystem_error made."""
    found = []
    for i, tok in enumerate(toks):
        if tok.kind != "id" or tok.text not in SYSTEM_ERRORS or (i > 0 and toks[i - 1].text in (".", "->")):
            continue
        after = toks[i + 1].text if i + 1 < len(toks) else ""
        then = toks[i + 2].text if i + 2 < len(toks) else ""
        if after in ("(", "{") or (i + 1 < len(toks) and toks[i + 1].kind == "id" and then in ("(", "{", "=")):
            found.append((tok.line, MADE))
    return found


def caught_what_faults_of(toks):
    """(line, what) of each what() read of a std::system_error or filesystem_error caught as such."""
    found = []
    for i, tok in enumerate(toks):
        if tok.text != "catch" or i + 1 >= len(toks) or toks[i + 1].text != "(":
            continue
        close = cpp_tokens.matching_close(toks, i + 1)
        declared = toks[i + 2:close]
        if (not declared or declared[-1].kind != "id" or declared[-1].text in SYSTEM_ERRORS
                or not any(t.text in SYSTEM_ERRORS for t in declared)):
            continue
        name = declared[-1].text
        if close + 1 >= len(toks) or toks[close + 1].text != "{":
            continue
        end = cpp_tokens.matching_close(toks, close + 1)
        for j in range(close + 2, min(end, len(toks)) - 2):
            if (toks[j].text == name and toks[j + 1].text == "." and toks[j + 2].text == "what"
                    and j + 3 < len(toks) and toks[j + 3].text == "("):
                found.append((toks[j].line, CAUGHT_WHAT))
    return found


def check(root):
    """The faults of the tree at `root`."""
    faults = []
    waiting_seen = set()
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            text = path.read_text(encoding="utf-8")
            lines = cpp_tokens.source_lines(text)
            toks = cpp_tokens.tokens(text)
            found = [] if relative in ERROR_TEXT else [(n, w, INSTEAD) for n, w in faults_of(toks)]
            if relative not in SYSTEM_FAILURE:
                found += [(n, w, INSTEAD_MADE) for n, w in made_faults_of(toks)]
                found += [(n, w, INSTEAD_CAUGHT) for n, w in caught_what_faults_of(toks)]
            for number, what, instead in sorted(found):
                if (relative, what) in WAITING:
                    waiting_seen.add((relative, what))
                    continue
                faults.append(f"{relative}:{number}: {lines[number - 1].strip()}: {what}; {instead}")
    for relative, what in WAITING:
        if (relative, what) not in waiting_seen and (root / relative).is_file():
            faults.append(f"{relative}: waits no more ({what}): remove its line from WAITING")
    return faults


if __name__ == "__main__":
    sys.exit(cpp_tokens.run_check(sys.argv, __doc__, check))
