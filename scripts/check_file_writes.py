#!/usr/bin/env python3
"""Holds every write of the programs to core's writers: a whole file is replaced through core/atomic_write.h
(core::write_file_atomic, core::FileReplacer, core::replace_file), whose temporary file is made new under a fresh
name and never written through a link; a journal is appended to through core/append_write.h
(core::append_to_file), which opens no link and no pipe. Fails, one line per fault, on any other opening of a file
for writing in src/ and app/ but core itself, the simulated desk's stand-ins (src/platform/desk/) and the fake
servers (src/fakes/): a std::ofstream or std::fstream (whose default opening writes), a std::fopen (or _wfopen,
freopen...) whose mode writes or cannot be read, a QFile opened for writing (or with a mode that cannot be read),
a QSaveFile. The first three write through a link planted at the file's name. Comments, literals and directives
are not code.

    scripts/check_file_writes.py [<source root>]
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cpp_tokens  # noqa: E402

FOLDERS = ("src", "app")
SUFFIXES = (".cpp", ".h")
# Where the writers themselves, and the stand-ins and fakes that are no part of a program, live.
EXEMPT = ("src/core/", "src/platform/desk/", "src/fakes/")
STREAM_WRITERS = {"ofstream", "wofstream", "basic_ofstream", "fstream", "wfstream", "basic_fstream"}
C_OPENERS = {"fopen", "_wfopen", "fopen_s", "_wfopen_s", "freopen", "_wfreopen", "_fsopen", "_wfsopen", "fdopen"}
QT_WRITE_FLAGS = {"WriteOnly", "ReadWrite", "Append", "Truncate", "NewOnly"}
THROUGH_LINK = " through a link planted at its name"
INSTEAD = ("replace the whole file with core::write_file_atomic or core::FileReplacer (core/atomic_write.h), or "
           "append to a journal with core::append_to_file (core/append_write.h)")


def is_member(toks, i):
    return i > 0 and toks[i - 1].text in (".", "->")


def call_arguments(toks, open_index):
    """The tokens between the parentheses opened at `open_index`."""
    return toks[open_index + 1:cpp_tokens.matching_close(toks, open_index)]


def writes_by_c_mode(arguments):
    """Whether a C opening's arguments open for writing: a mode literal with w, a or +, or no literal at all."""
    modes = [t.text for t in arguments if t.kind == "string"]
    if not modes:
        return True
    return any(any(letter in mode.split('"')[1] for letter in "wa+") for mode in modes if '"' in mode)


def writes_by_qt_mode(arguments):
    """Whether a QFile's open() arguments open for writing, or name no mode that can be read."""
    names = {t.text for t in arguments if t.kind == "id"}
    return bool(names & QT_WRITE_FLAGS) or "ReadOnly" not in names


def qfile_names(toks):
    """The names declared in the file as a QFile (a variable, a member, a parameter)."""
    names = set()
    for i, tok in enumerate(toks[:-1]):
        if tok.text != "QFile" or is_member(toks, i):
            continue
        j = i + 1
        while j < len(toks) and toks[j].text in ("&", "*", "const"):
            j += 1
        if j < len(toks) and toks[j].kind == "id":
            names.add(toks[j].text)
    return names


def faults_of(toks):
    """(line, what) of each write outside core's writers."""
    found = []
    qfiles = qfile_names(toks)
    for i, tok in enumerate(toks):
        if tok.kind != "id":
            continue
        following = toks[i + 1] if i + 1 < len(toks) else None
        called = following is not None and following.text == "("
        if tok.text == "open" and called and is_member(toks, i) and i >= 2:
            owner = toks[i - 2]
            temporary = owner.text == ")" and toks[cpp_tokens.matching_open(toks, i - 2) - 1].text == "QFile"
            if (owner.text in qfiles or temporary) and writes_by_qt_mode(call_arguments(toks, i + 1)):
                found.append((tok.line, "QFile::open opens a file for writing" + THROUGH_LINK))
        elif is_member(toks, i):
            continue
        elif tok.text in STREAM_WRITERS:
            found.append((tok.line, f"std::{tok.text} opens a file for writing" + THROUGH_LINK))
        elif tok.text == "QSaveFile":
            found.append((tok.line, "QSaveFile writes a file beside core's writers"))
        elif tok.text in C_OPENERS and called and writes_by_c_mode(call_arguments(toks, i + 1)):
            found.append((tok.line, f"{tok.text} opens a file for writing" + THROUGH_LINK))
    return found


def check(root):
    faults = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            if relative.startswith(EXEMPT):
                continue
            text = path.read_text(encoding="utf-8")
            lines = cpp_tokens.source_lines(text)
            for number, what in faults_of(cpp_tokens.tokens(text)):
                faults.append(f"{relative}:{number}: {lines[number - 1].strip()}: {what}; {INSTEAD}")
    return faults


if __name__ == "__main__":
    sys.exit(cpp_tokens.run_check(sys.argv, __doc__, check))
