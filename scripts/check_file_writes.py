#!/usr/bin/env python3
"""Holds every write of the programs to core's writers: a whole file is replaced through core/atomic_write.h
(core::write_file_atomic, core::FileReplacer, core::replace_file), whose temporary file is made new under a fresh
name and never written through a link; a journal is appended to through core/append_write.h
(core::append_to_file), which opens no link, no pipe and no second name; each of them takes its file with the
folder the program owns that it lies below (core/file_under.h), reaching it through folders held open without
following a link. Fails, one line per fault, on any other writer in src/ and app/ but core itself, the simulated
desk's stand-ins (src/platform/desk/) and the fake servers (src/fakes/):
- a use of core's writers by a path alone (core::unheld), which follow a link at any folder of the path;
- a std::ofstream or std::fstream (whose default opening writes), a std::fopen (or _wfopen, fdopen...) whose mode
  writes or cannot be read, a QFile opened for writing (or with a mode that cannot be read), a QSaveFile, a
  QTemporaryFile, spdlog's file sinks, file loggers and file_helper: each writes through a link planted at its name;
- the C runtime's freopen, _fsopen and the C stdio remove and rename (one and two arguments: std::remove over a
  range is the algorithm), which take the file's name in the ANSI code page on Windows;
- std::system and popen, which hand a command line to the shell;
- the system's own openings, open, openat, creat (and their 64-bit forms) with a writing flag (O_WRONLY, O_RDWR,
  O_CREAT, O_TRUNC, O_APPEND) or flags that cannot be read, the C runtime's _open, _wopen, _sopen_s, _wsopen_s...
  likewise, CreateFileW (CreateFileA, CreateFile, CreateFile2) with write or delete access or a disposition that
  makes or empties the file, or an access that cannot be read. Where the platform's system forms are written, the
  Windows side (src/platform/win32/) and this machine's forms (cmake/system_forms.cmake), such an opening is the
  facility itself, but it refuses a link at its name (O_NOFOLLOW or O_EXCL; FILE_FLAG_OPEN_REPARSE_POINT or
  CREATE_NEW) or opens a fixed device named by a literal ("/dev/null", L"NUL"): creat and the C runtime's
  openings, which cannot, are refused there too, and SYSTEM_EXCEPTIONS lists the openings of no file.
A call is the name called as itself (bare, or from the global or the std namespace), not a member, not a name
another class or namespace qualifies (core::RegularFileReader::open, QRandomGenerator::system), not a
declaration. Comments, literals and directives are not code.

    scripts/check_file_writes.py [<source root>]
"""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cpp_tokens  # noqa: E402

FOLDERS = ("src", "app")
SUFFIXES = (".cpp", ".h")
# Where the writers themselves, and the stand-ins and fakes that are no part of a program, live.
EXEMPT = ("src/core/", "src/platform/desk/", "src/fakes/")
# Where the system's own openings are the facility written: the Windows side, and this machine's forms listed in
# the build (read from there, each entry a path or the start of one).
WINDOWS_SIDE = "src/platform/win32/"
# The Windows bodies of core's writers, built into the Windows build of core (win32/CMakeLists.txt): core's own, so
# they may name the writers by a path alone.
CORE_WINDOWS_BODIES = ("src/platform/win32/win32_append_write.cpp", "src/platform/win32/win32_write_steps.cpp")
SYSTEM_FORMS_LISTING = "cmake/system_forms.cmake"

STREAM_WRITERS = {"ofstream", "wofstream", "basic_ofstream", "fstream", "wfstream", "basic_fstream"}
C_OPENERS = {"fopen", "_wfopen", "fopen_s", "_wfopen_s", "fdopen", "_fdopen"}
C_NARROW_OPENERS = {"freopen", "_wfreopen", "freopen_s", "_wfreopen_s", "_fsopen", "_wfsopen"}
C_NAMES = {"remove": 1, "rename": 2, "_wremove": 1, "_wrename": 2}
SHELL_COMMANDS = {"system", "_wsystem", "popen", "_popen", "_wpopen"}
QT_WRITE_FLAGS = {"WriteOnly", "ReadWrite", "Append", "Truncate", "NewOnly"}
SPDLOG_FILE_WRITERS = {
    "file_helper", "basic_file_sink", "basic_file_sink_mt", "basic_file_sink_st", "rotating_file_sink",
    "rotating_file_sink_mt", "rotating_file_sink_st", "daily_file_sink", "daily_file_sink_mt", "daily_file_sink_st",
    "hourly_file_sink", "hourly_file_sink_mt", "hourly_file_sink_st", "basic_logger_mt", "basic_logger_st",
    "rotating_logger_mt", "rotating_logger_st", "daily_logger_mt", "daily_logger_st", "daily_logger_format_mt",
    "daily_logger_format_st", "hourly_logger_mt", "hourly_logger_st"}
# Each with the fewest arguments the system's form takes: a function of the program's own of that name called with
# fewer (a member's open()) is no such opening.
POSIX_OPENERS = {"open": 2, "open64": 2, "openat": 3, "openat64": 3}
POSIX_CREATORS = {"creat": 2, "creat64": 2}
CRT_OPENERS = {"_open": 2, "_wopen": 2, "_sopen": 3, "_wsopen": 3, "_sopen_s": 5, "_wsopen_s": 5}
OPEN_WRITE_FLAGS = {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"}
OPEN_READ_FLAGS = {"O_RDONLY"}
CREATE_FILES = {"CreateFileW": 7, "CreateFileA": 7, "CreateFile": 7, "CreateFile2": 5}
WIN_WRITE_ACCESS = {
    "GENERIC_WRITE", "GENERIC_ALL", "FILE_WRITE_DATA", "FILE_APPEND_DATA", "FILE_GENERIC_WRITE", "FILE_ALL_ACCESS",
    "DELETE", "CREATE_NEW", "CREATE_ALWAYS", "OPEN_ALWAYS", "TRUNCATE_EXISTING"}
WIN_READ_ACCESS = {
    "GENERIC_READ", "GENERIC_EXECUTE", "FILE_READ_DATA", "FILE_READ_ATTRIBUTES", "FILE_READ_EA", "FILE_GENERIC_READ",
    "READ_CONTROL", "FILE_LIST_DIRECTORY", "FILE_TRAVERSE", "SYNCHRONIZE", "FILE_EXECUTE"}
# What makes a system's opening refuse a link at its name.
LINK_REFUSALS_POSIX = {"O_NOFOLLOW", "O_EXCL"}
LINK_REFUSALS_WINDOWS = {"FILE_FLAG_OPEN_REPARSE_POINT", "CREATE_NEW"}
# The system forms' openings for writing that open no file, each with its reason.
SYSTEM_EXCEPTIONS = {
    ("src/platform/win32/win32_child_process.cpp", "CreateFileW"):
        "the child's end of the named pipe the same function has just made: no file",
}
# Words before a name that make it a call rather than the name of what a declaration declares.
STATEMENT_WORDS = {"return", "else", "do", "throw", "case", "co_return", "co_await", "co_yield", "not", "and",
                   "or"}

THROUGH_LINK = " through a link planted at its name"
INSTEAD = ("replace the whole file with core::write_file_atomic or core::FileReplacer (core/atomic_write.h), or "
           "append to a journal with core::append_to_file (core/append_write.h)")
INSTEAD_HELD = ("name the file with the folder it lies below (core::FileUnder, core::file_below) and write through "
                "core's writers, which hold that folder (core/file_under.h)")
INSTEAD_NAMES = ("remove or rename with std::filesystem's wide names, or in a held folder where others may write "
                 "(platform/held_folder.h)")
INSTEAD_COMMAND = ("start the program itself with platform::start_child_process or a command runner "
                   "(platform/child_process.h, platform/command_runner.h)")


def is_member(toks, i):
    return i > 0 and toks[i - 1].text in (".", "->")


def is_own_call(toks, i):
    """Whether the name at `i`, followed by "(", is called as itself: bare, "::name" or "std::name", neither a
    member, nor qualified by another class or namespace, nor the name a declaration declares."""
    if i + 1 >= len(toks) or toks[i + 1].text != "(" or is_member(toks, i):
        return False
    if i == 0:
        return True
    before = toks[i - 1]
    if before.text == "::":
        return i < 2 or toks[i - 2].kind != "id" or (toks[i - 2].text == "std" and (i < 3 or toks[i - 3].text != "::"))
    if before.kind == "id":
        return before.text in STATEMENT_WORDS
    return before.text not in ("~", "&", "*") or i < 2 or toks[i - 2].kind != "id"


def call_arguments(toks, open_index):
    """The tokens between the parentheses opened at `open_index`."""
    return toks[open_index + 1:cpp_tokens.matching_close(toks, open_index)]


def argument_count(arguments):
    """How many arguments the tokens of a call's parentheses hold (top-level commas)."""
    if not arguments:
        return 0
    depth = 0
    count = 1
    for tok in arguments:
        if tok.kind != "punct":
            continue
        if tok.text in ("(", "[", "{"):
            depth += 1
        elif tok.text in (")", "]", "}"):
            depth -= 1
        elif tok.text == "," and depth == 0:
            count += 1
    return count


def names_in(arguments):
    return {t.text for t in arguments if t.kind == "id"}


def writes_by_c_mode(arguments):
    """Whether a C opening's arguments open for writing: a mode literal with w, a or +, or no literal at all."""
    modes = [t.text for t in arguments if t.kind == "string"]
    if not modes:
        return True
    return any(any(letter in mode.split('"')[1] for letter in "wa+") for mode in modes if '"' in mode)


def writes_by_qt_mode(arguments):
    """Whether a QFile's open() arguments open for writing, or name no mode that can be read."""
    names = names_in(arguments)
    return bool(names & QT_WRITE_FLAGS) or "ReadOnly" not in names


def writes_by_open_flags(arguments):
    """Whether an open()'s flags write, or cannot be read (neither a writing flag nor O_RDONLY among them)."""
    names = {name.lstrip("_") for name in names_in(arguments)}
    return bool(names & OPEN_WRITE_FLAGS) or not names & OPEN_READ_FLAGS


def writes_by_access(arguments):
    """Whether a CreateFile's access or disposition writes, or its access cannot be read."""
    names = names_in(arguments)
    return bool(names & WIN_WRITE_ACCESS) or not names & WIN_READ_ACCESS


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


def argument_is_literal(arguments, position):
    """Whether the argument at `position` is a string literal (a fixed device's name: "/dev/null", L"NUL")."""
    depth = 0
    index = 0
    for tok in arguments:
        if tok.kind == "punct" and tok.text in ("(", "[", "{"):
            depth += 1
        elif tok.kind == "punct" and tok.text in (")", "]", "}"):
            depth -= 1
        elif tok.kind == "punct" and tok.text == "," and depth == 0:
            index += 1
        elif index == position and depth == 0:
            return tok.kind == "string"
    return False


def system_call_fault(toks, i, system_form, relative, exceptions, used):
    """The fault of a system's own opening at `i`, if it writes: anywhere but the system forms; in them, when it
    does not refuse a link at the name (O_NOFOLLOW or O_EXCL, FILE_FLAG_OPEN_REPARSE_POINT or CREATE_NEW) and
    opens no fixed device, or cannot refuse one at all (creat, the C runtime's openings)."""
    tok = toks[i]
    least = {**POSIX_CREATORS, **POSIX_OPENERS, **CRT_OPENERS, **CREATE_FILES}.get(tok.text)
    if least is None or not is_own_call(toks, i):
        return None
    arguments = call_arguments(toks, i + 1)
    if argument_count(arguments) < least:
        return None
    if tok.text in POSIX_CREATORS:
        return f"{tok.text} makes a file for writing" + THROUGH_LINK
    writes = writes_by_access(arguments) if tok.text in CREATE_FILES else writes_by_open_flags(arguments)
    if not writes:
        return None
    if not system_form:
        return f"{tok.text} opens a file for writing" + THROUGH_LINK
    if tok.text in CRT_OPENERS:
        return f"{tok.text} opens a file for writing" + THROUGH_LINK + ", which no flag of it refuses"
    names = {name.lstrip("_") for name in names_in(arguments)}
    refuses = LINK_REFUSALS_WINDOWS if tok.text in CREATE_FILES else LINK_REFUSALS_POSIX
    path_position = 1 if tok.text.startswith("openat") else 0
    if names & refuses or argument_is_literal(arguments, path_position):
        return None
    if (relative, tok.text) in exceptions:
        used.add((relative, tok.text))
        return None
    return (f"{tok.text} opens a file for writing" + THROUGH_LINK + f" (give it {' or '.join(sorted(refuses))})")


def faults_of(toks, system_form=False, relative="", exceptions=(), used=None):
    """(line, what, instead) of each write outside core's writers; in a system form the system's own openings are
    the facility itself, held to refusing a link; `exceptions` those that open no file, each one met put in
    `used`."""
    found = []
    used = set() if used is None else used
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
                found.append((tok.line, "QFile::open opens a file for writing" + THROUGH_LINK, INSTEAD))
            continue
        if is_member(toks, i):
            continue
        if tok.text == "unheld" and relative not in CORE_WINDOWS_BODIES:
            found.append((tok.line, "core's writers by a path alone follow a link at a folder of the path",
                          INSTEAD_HELD))
        elif tok.text in STREAM_WRITERS:
            found.append((tok.line, f"std::{tok.text} opens a file for writing" + THROUGH_LINK, INSTEAD))
        elif tok.text == "QSaveFile":
            found.append((tok.line, "QSaveFile writes a file beside core's writers", INSTEAD))
        elif tok.text == "QTemporaryFile":
            found.append((tok.line, "QTemporaryFile writes a file beside core's writers", INSTEAD))
        elif tok.text in SPDLOG_FILE_WRITERS:
            found.append((tok.line, f"spdlog's {tok.text} opens a file for writing" + THROUGH_LINK, INSTEAD))
        elif tok.text in C_OPENERS and called and writes_by_c_mode(call_arguments(toks, i + 1)):
            found.append((tok.line, f"{tok.text} opens a file for writing" + THROUGH_LINK, INSTEAD))
        elif tok.text in C_NARROW_OPENERS and is_own_call(toks, i):
            found.append((tok.line, f"{tok.text} opens a file" + THROUGH_LINK, INSTEAD))
        elif (tok.text in C_NAMES and is_own_call(toks, i)
              and argument_count(call_arguments(toks, i + 1)) == C_NAMES[tok.text]):
            found.append((tok.line, f"the C runtime's {tok.text} takes a narrow name", INSTEAD_NAMES))
        elif tok.text in SHELL_COMMANDS and is_own_call(toks, i):
            found.append((tok.line, f"{tok.text} hands a command line to the shell", INSTEAD_COMMAND))
        else:
            what = system_call_fault(toks, i, system_form, relative, exceptions, used)
            if what:
                found.append((tok.line, what, INSTEAD))
    return found


def system_forms(root):
    """The entries of the build's listing of this machine's forms, and the Windows side."""
    forms = [WINDOWS_SIDE]
    listing = root / SYSTEM_FORMS_LISTING
    if listing.is_file():
        text = listing.read_text(encoding="utf-8")
        block = re.search(r"set\(VELMORA_SYSTEM_FORMS(.*?)\)", text, re.S)
        if block:
            for line in block.group(1).splitlines():
                entry = line.split("#", 1)[0].strip()
                if entry:
                    forms.append(entry)
    return tuple(forms)


def check(root, exceptions=None):
    """The faults of the tree at `root`; `exceptions` (SYSTEM_EXCEPTIONS by default) each needed by some opening."""
    exceptions = SYSTEM_EXCEPTIONS if exceptions is None else exceptions
    faults = []
    used = set()
    forms = system_forms(root)
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            if relative.startswith(EXEMPT):
                continue
            text = path.read_text(encoding="utf-8")
            lines = cpp_tokens.source_lines(text)
            for number, what, instead in faults_of(cpp_tokens.tokens(text), relative.startswith(forms), relative,
                                                    exceptions, used):
                faults.append(f"{relative}:{number}: {lines[number - 1].strip()}: {what}; {instead}")
    for relative, name in sorted(set(exceptions) - used):
        faults.append(f"{relative}:0: {name}: an exception of SYSTEM_EXCEPTIONS that no opening needs any more; "
                      "remove it")
    return faults


if __name__ == "__main__":
    sys.exit(cpp_tokens.run_check(sys.argv, __doc__, check))
