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
  core::system_error_text says it;
- on a call of std::filesystem that throws one: an operation (std::filesystem::create_directories,
  fs::last_write_time through a namespace alias...) whose last argument is no std::error_code declared in the file
  (nor, for a question that takes one, a file_status: a name of that type, an `auto` read from status() or
  symlink_status(), such a call itself); a folder's listing or a directory_entry made from a path without one; a
  listing stepped by ++ or by a range-for (operator++ throws, whatever the opening was given); a directory_entry's
  own question (entry.is_regular_file(), it->file_size()...) without one. Such a call's exception reaches whoever
  catches it as a std::exception and logs its what(), the exception barrier among them, so it is one unless it
  stands in a try block of which one handler catches it as a system error and does not throw it on (what() read
  there is the fault above).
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
THROWING = ("a std::filesystem call without a std::error_code throws a filesystem_error, whose what() is the C "
            "runtime's words, English or in the ANSI code page")
INSTEAD_THROWING = ("call the overload with a std::error_code (a listing steps by increment(error)) and say a failure "
                    "with core::error_text or throw core::system_failure (core/system_failure.h)")
# std::filesystem's operations that throw unless they are given a std::error_code, their last argument.
FS_OPERATIONS = frozenset((
    "absolute", "canonical", "copy", "copy_file", "copy_symlink", "create_directories", "create_directory",
    "create_directory_symlink", "create_hard_link", "create_symlink", "current_path", "equivalent", "exists",
    "file_size", "hard_link_count", "is_block_file", "is_character_file", "is_directory", "is_empty", "is_fifo",
    "is_other", "is_regular_file", "is_socket", "is_symlink", "last_write_time", "permissions", "proximate",
    "read_symlink", "relative", "remove", "remove_all", "rename", "resize_file", "space", "status", "symlink_status",
    "temp_directory_path", "weakly_canonical"))
# Those of them that also take a file_status, which they never throw on.
STATUS_QUESTIONS = frozenset((
    "exists", "is_block_file", "is_character_file", "is_directory", "is_fifo", "is_other", "is_regular_file",
    "is_socket", "is_symlink"))
STATUS_READS = ("status", "symlink_status")
ITERATORS = ("directory_iterator", "recursive_directory_iterator")
ENTRY = "directory_entry"
# A directory_entry's members that throw unless they are given a std::error_code.
ENTRY_MEMBERS = frozenset((
    "exists", "file_size", "hard_link_count", "is_block_file", "is_character_file", "is_directory", "is_fifo",
    "is_other", "is_regular_file", "is_socket", "is_symlink", "last_write_time", "status", "symlink_status", "refresh",
    "assign", "replace_filename"))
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


def _arguments(toks, open_at):
    """The top-level arguments of the call whose "(" is at `open_at`, each a list of tokens, and the index of its
    ")"."""
    close = cpp_tokens.matching_close(toks, open_at)
    arguments = [[]]
    depth = 0
    for tok in toks[open_at + 1:close]:
        if tok.kind == "punct" and tok.text in cpp_tokens.OPENERS:
            depth += 1
        elif tok.kind == "punct" and tok.text in cpp_tokens.CLOSERS:
            depth -= 1
        if depth == 0 and tok.text == ",":
            arguments.append([])
        else:
            arguments[-1].append(tok)
    return ([] if arguments == [[]] else arguments), close


def _declared_names(toks, type_names):
    """The names declared in the file with one of `type_names` as their type (a variable, a parameter, a member,
    each declarator of a list), each with the index of its declaration."""
    names = []
    for i, tok in enumerate(toks):
        if tok.kind != "id" or tok.text not in type_names or (i > 0 and toks[i - 1].text in (".", "->")):
            continue
        j = i + 1
        while True:
            while j < len(toks) and toks[j].text in ("&", "&&", "*", "const"):
                j += 1
            if j >= len(toks) or toks[j].kind != "id" or (j + 1 < len(toks) and toks[j + 1].text == "::"):
                break
            names.append((toks[j].text, j))
            j += 1
            if j < len(toks) and toks[j].text in ("(", "{"):
                j = cpp_tokens.matching_close(toks, j) + 1
            if j >= len(toks) or toks[j].text != ",":
                break
            j += 1
    return names


def _initialised_names(toks, callee_names):
    """The names declared `auto` whose initialiser is one call of a function named one of `callee_names`, each with
    the index of its declaration."""
    names = []
    for i, tok in enumerate(toks):
        if tok.text != "auto":
            continue
        j = i + 1
        while j < len(toks) and toks[j].text in ("&", "&&", "const"):
            j += 1
        if j + 1 >= len(toks) or toks[j].kind != "id" or toks[j + 1].text != "=":
            continue
        k = j + 2
        while k + 1 < len(toks) and (toks[k].kind == "id" or toks[k].text in ("::", ".", "->")) \
                and toks[k + 1].text != "(":
            k += 1
        if (k + 1 < len(toks) and toks[k].text in callee_names and toks[k + 1].text == "("
                and cpp_tokens.matching_close(toks, k + 1) + 1 < len(toks)
                and toks[cpp_tokens.matching_close(toks, k + 1) + 1].text == ";"):
            names.append((toks[j].text, j))
    return names


class ScopedNames:
    """Names each known from its declaration to the end of its scope, so that a listing's name in one function is
    not taken for another's of that name elsewhere in the file: the block that holds the declaration, or, for one
    in parentheses (a parameter, a for's or an if's own), the statement or the body that follows them."""

    def __init__(self, toks, declared):
        self._toks = toks
        self._scopes = {}
        for name, at in declared:
            self.add(name, at)

    def _end(self, at):
        toks = self._toks
        k = at
        while k < len(toks):
            text = toks[k].text
            if text in ("(", "[", "{"):
                k = cpp_tokens.matching_close(toks, k) + 1
                continue
            if text == "}":
                return k
            if text == ")":
                for m in range(k + 1, len(toks)):
                    if toks[m].text == ";":
                        return m
                    if toks[m].text == "{":
                        return cpp_tokens.matching_close(toks, m)
                return len(toks)
            k += 1
        return len(toks)

    def add(self, name, at):
        self._scopes.setdefault(name, []).append((at, self._end(at)))

    def holds(self, tok_index):
        """Whether the token at `tok_index` is one of the names where it stands."""
        name = self._toks[tok_index].text
        return any(start <= tok_index <= end for start, end in self._scopes.get(name, ()))


def _names_filesystem(toks, i, aliases):
    """Whether the tokens before `i` (at a "::") qualify a name with std::filesystem or one of its aliases."""
    if i < 1 or toks[i].text != "::" or toks[i - 1].kind != "id":
        return False
    if toks[i - 1].text in aliases:
        return i < 2 or toks[i - 2].text not in ("::", ".", "->")
    return toks[i - 1].text == "filesystem" and i >= 3 and toks[i - 2].text == "::" and toks[i - 3].text == "std"


def _filesystem_aliases(toks):
    """The names of `namespace <name> = std::filesystem;` in the file."""
    aliases = set()
    for i, tok in enumerate(toks):
        if tok.text == "namespace" and i + 5 < len(toks) and toks[i + 1].kind == "id" and toks[i + 2].text == "=":
            rest = [t.text for t in toks[i + 3:i + 8]]
            if rest[:3] == ["std", "::", "filesystem"] or rest[:4] == ["::", "std", "::", "filesystem"]:
                aliases.add(toks[i + 1].text)
    return aliases


def _system_error_guarded(toks):
    """The (open, close) of each try block one of whose handlers catches a std::system_error or a
    filesystem_error without throwing it on: what is thrown there is caught as a system error, which only
    system_error_text may say."""
    guarded = []
    for i, tok in enumerate(toks):
        if tok.text != "try" or i + 1 >= len(toks) or toks[i + 1].text != "{":
            continue
        close = cpp_tokens.matching_close(toks, i + 1)
        j = close + 1
        catches_system_error = False
        while j + 1 < len(toks) and toks[j].text == "catch" and toks[j + 1].text == "(":
            declared_end = cpp_tokens.matching_close(toks, j + 1)
            if declared_end + 1 >= len(toks) or toks[declared_end + 1].text != "{":
                break
            handler_end = cpp_tokens.matching_close(toks, declared_end + 1)
            rethrows = any(toks[k].text == "throw" and toks[k + 1].text == ";"
                           for k in range(declared_end + 2, handler_end))
            if any(t.text in SYSTEM_ERRORS for t in toks[j + 2:declared_end]) and not rethrows:
                catches_system_error = True
            j = handler_end + 1
        if catches_system_error:
            guarded.append((i + 1, close))
    return guarded


def throwing_faults_of(toks):
    """(line, what) of each throwing std::filesystem call outside a try block that catches it as a system error:
    an operation, a folder listing opened or stepped, a directory_entry made or asked, without a std::error_code."""
    aliases = _filesystem_aliases(toks)
    error_codes = {name for name, _ in _declared_names(toks, ("error_code",))}
    statuses = {name for name, _ in _declared_names(toks, ("file_status",)) + _initialised_names(toks, STATUS_READS)}
    iterators = ScopedNames(toks, _declared_names(toks, ITERATORS) + _initialised_names(toks, ITERATORS))
    entries = ScopedNames(toks, _declared_names(toks, (ENTRY,)))
    guarded = _system_error_guarded(toks)

    def ends_with_error_code(arguments):
        last = arguments[-1] if arguments else []
        if not last or last[-1].kind != "id" or last[-1].text not in error_codes:
            return False
        return all(t.kind == "id" or t.text in (".", "->") for t in last)

    def is_status(argument):
        if len(argument) == 1:
            return argument[0].text in statuses
        if argument and argument[-1].text == ")":
            opened = cpp_tokens.matching_open(argument, len(argument) - 1)
            return opened > 0 and argument[opened - 1].text in STATUS_READS
        return False

    found = []
    for i, tok in enumerate(toks):
        if tok.text == "++" and ((i + 1 < len(toks) and iterators.holds(i + 1)) or (i > 0 and iterators.holds(i - 1))):
            found.append((i, tok.line))
            continue
        if tok.kind != "id" or i + 1 >= len(toks):
            continue
        qualified = i >= 1 and _names_filesystem(toks, i - 1, aliases)
        after = toks[i + 1].text
        if qualified and tok.text in FS_OPERATIONS and after == "(":
            arguments, _ = _arguments(toks, i + 1)
            quiet = ends_with_error_code(arguments) or (
                tok.text in STATUS_QUESTIONS and len(arguments) == 1 and is_status(arguments[0]))
            if not quiet:
                found.append((i, tok.line))
        elif qualified and tok.text in ITERATORS + (ENTRY,):
            # Made: T(args), T{args}, T name(args), T name{args}; T() and T{} are a listing's end.
            j = i + 1
            if j < len(toks) and toks[j].kind == "id":
                j += 1
            if j < len(toks) and toks[j].text in ("(", "{"):
                arguments, _ = _arguments(toks, j)
                if arguments and not ends_with_error_code(arguments):
                    found.append((i, tok.line))
        elif tok.text in ENTRY_MEMBERS and after == "(" and i >= 2 and toks[i - 1].text in (".", "->"):
            if toks[i - 2].text == ")" and i >= 5 and [t.text for t in toks[i - 5:i - 3]] == ["(", "*"]:
                by_entry = iterators.holds(i - 3)
            else:
                by_entry = (entries.holds(i - 2) and toks[i - 1].text == ".") or (
                    iterators.holds(i - 2) and toks[i - 1].text == "->")
            if by_entry and (i < 3 or toks[i - 3].text not in (".", "->", "::")):
                arguments, _ = _arguments(toks, i + 1)
                if not ends_with_error_code(arguments):
                    found.append((i, tok.line))
        elif tok.text == "for" and after == "(":
            close = cpp_tokens.matching_close(toks, i + 1)
            depth = 0
            for j in range(i + 2, close):
                if toks[j].text in cpp_tokens.OPENERS:
                    depth += 1
                elif toks[j].text in cpp_tokens.CLOSERS:
                    depth -= 1
                elif depth == 0 and toks[j].text == ":":
                    listed = toks[j + 1:close]
                    # The range-for steps with operator++, which throws whatever the opening was given.
                    if any(t.text in ITERATORS for t in listed) or (len(listed) == 1 and iterators.holds(j + 1)):
                        found.append((i, tok.line))
                        if toks[j - 1].kind == "id":
                            entries.add(toks[j - 1].text, j - 1)
                    break
    return sorted({(line, THROWING) for index, line in found
                   if not any(open_at < index < close for open_at, close in guarded)})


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
            found += [(n, w, INSTEAD_THROWING) for n, w in throwing_faults_of(toks)]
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
