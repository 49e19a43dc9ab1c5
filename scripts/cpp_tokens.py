"""The tokens of a C++ source as the compiler reads them, for the source checks of scripts/: comments dropped,
string and character literals (raw strings too) one token each, preprocessor directives left out, the punctuators
taken longest first (`>>` is one token, as the compiler's lexer makes it, inside a template's closing brackets
too). Each token knows its line, so that a check names the line a fault stands on.
"""

import re
import sys
from dataclasses import dataclass
from pathlib import Path

PUNCTUATORS = sorted(
    ["<=>", ">>=", "<<=", "->*", "...", "::", "->", ">>", "<<", "&&", "||", "==", "!=", "<=", ">=", "++", "--",
     "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", ".*", "##"], key=len, reverse=True)
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
NUMBER = re.compile(r"\.?\d(?:[eEpP][+-]|['\w.])*")
RAW_PREFIX = re.compile(r'(?:u8|[uUL])?R"([^()\\\s]{0,16})\(')
LITERAL_PREFIX = re.compile(r"(?:u8|[uUL])?(['\"])")


@dataclass(frozen=True)
class Token:
    kind: str  # "id", "number", "string", "char", "punct"
    text: str
    line: int


def _quoted_end(text, start, quote):
    """The index after the literal that opens with `quote` at `start`."""
    i = start + 1
    while i < len(text) and text[i] != quote and text[i] != "\n":
        i += 2 if text[i] == "\\" else 1
    return min(i + 1, len(text))


def tokens(text):
    """The tokens of `text`, a whole source file."""
    found = []
    i = 0
    line = 1
    at_line_start = True
    size = len(text)
    while i < size:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if c == "\\" and text.startswith("\n", i + 1):
            i += 2
            line += 1
            continue
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = size if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = size if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
            continue
        if c == "#" and at_line_start:
            # A directive runs to the end of its line, continuation lines included.
            end = i
            while True:
                end = text.find("\n", end)
                if end < 0 or text[end - 1] != "\\":
                    break
                end += 1
            end = size if end < 0 else end
            line += text.count("\n", i, end)
            i = end
            continue
        at_line_start = False
        raw = RAW_PREFIX.match(text, i)
        if raw:
            closing = ")" + raw.group(1) + '"'
            end = text.find(closing, raw.end())
            end = size if end < 0 else end + len(closing)
            found.append(Token("string", text[i:end], line))
            line += text.count("\n", i, end)
            i = end
            continue
        literal = LITERAL_PREFIX.match(text, i)
        if literal:
            quote = literal.group(1)
            end = _quoted_end(text, literal.end() - 1, quote)
            found.append(Token("string" if quote == '"' else "char", text[i:end], line))
            i = end
            continue
        identifier = IDENTIFIER.match(text, i)
        if identifier:
            found.append(Token("id", identifier.group(), line))
            i = identifier.end()
            continue
        number = NUMBER.match(text, i)
        if number:
            found.append(Token("number", number.group(), line))
            i = number.end()
            continue
        for punctuator in PUNCTUATORS:
            if text.startswith(punctuator, i):
                break
        else:
            punctuator = c
        found.append(Token("punct", punctuator, line))
        i += len(punctuator)
    return found


OPENERS = {"(": ")", "[": "]", "{": "}"}
CLOSERS = {value: key for key, value in OPENERS.items()}


def matching_close(toks, start):
    """The index of the bracket closing the one opened at `start`, or len(toks)."""
    depth = 0
    opener = toks[start].text
    closer = OPENERS[opener]
    for i in range(start, len(toks)):
        if toks[i].kind != "punct":
            continue
        if toks[i].text == opener:
            depth += 1
        elif toks[i].text == closer:
            depth -= 1
            if depth == 0:
                return i
    return len(toks)


def matching_open(toks, end):
    """The index of the bracket opening the one closed at `end`, or -1."""
    depth = 0
    closer = toks[end].text
    opener = CLOSERS[closer]
    for i in range(end, -1, -1):
        if toks[i].kind != "punct":
            continue
        if toks[i].text == closer:
            depth += 1
        elif toks[i].text == opener:
            depth -= 1
            if depth == 0:
                return i
    return -1


def source_lines(text):
    """The file's lines, for the fault lines."""
    return text.splitlines()


def run_check(argv, usage, check):
    """The command line of a source check: `check(root)` on the tree given (this checkout by default), its faults
    printed one a line; 1 when there are any, 2 on a wrong command line."""
    if len(argv) not in (1, 2):
        print(usage, file=sys.stderr)
        return 2
    root = Path(argv[1]) if len(argv) == 2 else Path(__file__).resolve().parent.parent
    faults = check(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0
