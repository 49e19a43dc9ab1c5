#!/usr/bin/env python3
"""Holds every JSON text that comes from outside the program to the guarded reader (core/json_read.h): the one
call of nlohmann's parser on outside bytes is the guarded reader's own, in src/core/json_read.cpp. Every other
parse call of src/ and app/ (any `parse(`, nlohmann's `accept`, `sax_parse` and binary readers, and a stream read
`in >> value`, which is nlohmann's `operator>>` for a JSON value, wherever it stands in an expression: read on the
source's tokens, scripts/cpp_tokens.py) must be listed in cmake/json_reparses.txt, as a
re-parse of a value already in memory (a `.dump()` of a value the guarded reader built, a literal of the program's
own). Fails, one line per fault, on a call not listed and on a listed call that no file holds any more.

    scripts/check_json_parses.py [<source root>]
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cpp_tokens  # noqa: E402

FOLDERS = ("src", "app")
SUFFIXES = (".cpp", ".h")
# nlohmann's readers of a JSON class (json, ordered_json or any name of it) besides `parse(`.
READERS = {"accept", "sax_parse", "from_cbor", "from_msgpack", "from_bson", "from_ubjson", "from_bjdata"}
# A stream read `>>` is told from a shift and from a template's closing brackets on the source's tokens, wherever it
# stands in an expression: its left operand is a stream (a name declared with a stream's type in the file or its
# header, or a stream made on the spot, `std::istringstream(text) >> j`), or its right operand a name declared with
# a JSON type, or its value is used as only a stream's is: as a whole statement or a condition (`in >> v;`,
# `while (in >> v)`), as a truth value (`!`, `&&`, `||`, `?`, `static_cast<bool>`, `bool(...)`), through a member
# (`(in >> v).good()`). A shift's value is a number (`HEX[(v >> 4) & 0xF]`, `clamp(sum >> BITS, 0, 255)`); a
# template's closing brackets have no operand on their right (`std::vector<std::pair<a, b>> rows;`). The program
# reads no stream with `>>`: each is taken for nlohmann's reader of a JSON value, which the guarded reader bounds.
STREAM_TYPES = {"istream", "iostream", "istringstream", "stringstream", "ifstream", "fstream", "wistream",
                "wistringstream", "wstringstream", "wifstream", "basic_istream", "basic_istringstream",
                "basic_stringstream", "basic_ifstream", "cin", "wcin"}
JSON_TYPES = {"json", "ordered_json", "basic_json", "Json", "OrderedJson"}
# The guarded reader: its bounded parse is the one place nlohmann reads outside bytes.
GUARDED = ("src/core/json_read.cpp", "Json::parse(text)")
LISTING = "cmake/json_reparses.txt"


def declared_names(toks, types):
    """The names the tokens declare with one of `types` (or an alias of one): `T name`, `T& name`, `const T* name`,
    `auto name = T...` (a value made of that type on the spot)."""
    names = set()
    for i, tok in enumerate(toks):
        if tok.kind == "id" and tok.text in types and (i == 0 or toks[i - 1].text not in (".", "->")):
            j = i + 1
            while j < len(toks) and toks[j].text in ("&", "&&", "*", "const"):
                j += 1
            if j < len(toks) and toks[j].kind == "id" and j + 1 < len(toks) \
                    and toks[j + 1].text in (";", "=", "(", "{", ",", ")", "["):
                names.add(toks[j].text)
        elif tok.text == "auto":
            j = i + 1
            while j < len(toks) and toks[j].text in ("&", "&&", "*", "const"):
                j += 1
            if j + 2 < len(toks) and toks[j].kind == "id" and toks[j + 1].text == "=":
                k = j + 2
                while k < len(toks) and (toks[k].kind == "id" or toks[k].text == "::"):
                    if toks[k].text in types:
                        names.add(toks[j].text)
                    k += 1
    return names


def type_aliases(toks, types):
    """The names `using X = ...T...;` makes for one of `types`."""
    aliases = set()
    for i, tok in enumerate(toks[:-3]):
        if tok.text == "using" and toks[i + 1].kind == "id" and toks[i + 2].text == "=":
            k = i + 3
            while k < len(toks) and toks[k].text != ";":
                if toks[k].text in types:
                    aliases.add(toks[i + 1].text)
                    break
                k += 1
    return aliases


def operand_start(toks, end):
    """The first token of the operand that ends at `end` (a name with its members, calls and subscripts, or a
    bracketed expression with the name it follows)."""
    i = end
    while i >= 0:
        tok = toks[i]
        if tok.text in (")", "]", "}"):
            i = cpp_tokens.matching_open(toks, i) - 1
            if i >= 0 and toks[i].kind == "id":
                continue
            if i >= 0 and toks[i].text == ">":
                # A cast's or a template's arguments: `static_cast<T>(x)`, `make<T>{...}`.
                depth = 0
                while i >= 0:
                    if toks[i].text == ">":
                        depth += 1
                    elif toks[i].text == "<":
                        depth -= 1
                        if depth == 0:
                            break
                    i -= 1
                i -= 1
                continue
        elif tok.kind == "id":
            i -= 1
        else:
            return i + 1
        if i >= 0 and toks[i].text in (".", "->", "::"):
            i -= 1
            continue
        return i + 1
    return 0


def operand_end(toks, start):
    """The last token of the operand that starts at `start`."""
    i = start
    while i < len(toks) and toks[i].text in ("*", "&"):
        i += 1
    if i >= len(toks) or toks[i].kind not in ("id", "number"):
        return None
    while i + 1 < len(toks):
        following = toks[i + 1]
        if following.text in ("(", "[", "{") and toks[i].kind == "id" or following.text == "[":
            i = cpp_tokens.matching_close(toks, i + 1)
        elif following.text in (".", "->", "::") and i + 2 < len(toks) and toks[i + 2].kind == "id":
            i += 2
        else:
            return i
    return i


def last_name(toks, start, end):
    names = [t.text for t in toks[start:end + 1] if t.kind == "id"]
    return names[-1] if names else None


def boolean_context(toks, start, end):
    """Whether the expression toks[start..end] is used as a stream's value only is."""
    before = toks[start - 1] if start > 0 else None
    after = toks[end + 1] if end + 1 < len(toks) else None
    if before is None or before.text in (";", "{", "}"):
        return after is not None and after.text == ";"
    if before.text in ("!", "&&", "||") or after is not None and after.text in ("&&", "||", "?"):
        return True
    if before.text == "(":
        opener = toks[start - 2] if start > 1 else None
        closes = after is not None and after.text == ")"
        if opener is not None and opener.text in ("while", "if") and closes:
            return True
        if opener is not None and opener.text == ">" and start > 3 and toks[start - 3].text == "bool" and closes:
            return True
        if opener is not None and opener.text == "bool" and closes:
            return True
        if closes:
            # A bracketed read: its value is judged where the brackets stand.
            outer_end = end + 1
            if outer_end + 1 < len(toks) and toks[outer_end + 1].text in (".", "->"):
                return True
            called = opener is not None and opener.kind == "id" and opener.text not in KEYWORDS_BEFORE_A_VALUE
            return not called and boolean_context(toks, start - 1, outer_end)
    return False


# Words a bracketed value may follow that call nothing.
KEYWORDS_BEFORE_A_VALUE = {"return", "co_return", "co_yield", "throw", "case", "else", "do"}
TYPE_PUNCTUATION = {"::", ",", "<", ">", ">>", "*", "&", "&&", "..."}


def closes_a_template(toks, at):
    """Whether the `>>` at `at` closes template arguments: before it, back to a `<` that follows a name, stand only
    the tokens of a type (names, numbers, `::`, `,`, brackets of types, `*`, `&`, a function type's parentheses)."""
    i = at - 1
    while i >= 0:
        tok = toks[i]
        if tok.text == "<":
            return i > 0 and toks[i - 1].kind == "id"
        if tok.text == ")":
            i = cpp_tokens.matching_open(toks, i) - 1
            continue
        if tok.kind not in ("id", "number") and tok.text not in TYPE_PUNCTUATION:
            return False
        i -= 1
    return False


def stream_read_lines(toks, streams, values):
    """The lines of the tokens that read a stream into a value with `>>` (or call `operator>>` by name)."""
    lines = set()
    for i, tok in enumerate(toks):
        if tok.text == "operator" and i + 2 < len(toks) and toks[i + 1].text == ">>" and toks[i + 2].text == "(":
            lines.add(tok.line)
        if tok.text != ">>" or i == 0 or closes_a_template(toks, i):
            continue
        left = operand_start(toks, i - 1)
        right_end = operand_end(toks, i + 1)
        if right_end is None:
            continue  # a template's closing brackets, or `>>` before an opening bracket: no operand on its right
        # The whole chain `a >> b >> c` it belongs to.
        start = left
        while start > 1 and toks[start - 1].text == ">>":
            start = operand_start(toks, start - 2)
        end = right_end
        while end + 2 < len(toks) and toks[end + 1].text == ">>":
            following = operand_end(toks, end + 2)
            if following is None:
                break
            end = following
        left_tokens = {t.text for t in toks[left:i] if t.kind == "id"}
        if left_tokens & STREAM_TYPES or last_name(toks, left, i - 1) in streams \
                or last_name(toks, i + 1, right_end) in values or boolean_context(toks, start, end):
            lines.add(tok.line)
    return lines


def parse_call_lines(toks):
    """The lines of the tokens that call a parser: any `parse(`, and nlohmann's other readers."""
    lines = set()
    for i, tok in enumerate(toks[:-1]):
        if tok.kind != "id" or toks[i + 1].text != "(":
            continue
        if tok.text.lower() == "parse":
            lines.add(tok.line)
        elif tok.text.lower() in READERS and i >= 2 and toks[i - 1].text == "::" \
                and "json" in toks[i - 2].text.lower():
            lines.add(tok.line)
    return lines


def parse_calls(root):
    """(path, line number, code) of each line of src/ and app/ that calls a parser."""
    sources = {}
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                text = path.read_text(encoding="utf-8")
                sources[path] = (text, cpp_tokens.tokens(text))
    json_types = set(JSON_TYPES)
    for _, toks in sources.values():
        json_types |= type_aliases(toks, JSON_TYPES)
    calls = []
    for path, (text, toks) in sources.items():
        relative = path.relative_to(root).as_posix()
        header = sources.get(path.with_suffix(".h"), (None, []))[1] if path.suffix != ".h" else []
        streams = declared_names(toks, STREAM_TYPES) | declared_names(header, STREAM_TYPES)
        values = declared_names(toks, json_types) | declared_names(header, json_types)
        lines = cpp_tokens.source_lines(text)
        for number in sorted(parse_call_lines(toks) | stream_read_lines(toks, streams, values)):
            calls.append((relative, number, lines[number - 1].strip()))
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


if __name__ == "__main__":
    sys.exit(cpp_tokens.run_check(sys.argv, __doc__, check))
