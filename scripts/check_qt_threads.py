#!/usr/bin/env python3
"""Holds the program's threads to core/threads: no code of src/, app/ or sim/ gives work to Qt's threads or starts
a thread of its own. The thread sanitizer run's verdict (scripts/sanitizers/tsan_reports.py) takes every thread Qt
started for Qt's own, on which only Qt's code runs: a task of ours on one of them would be set aside with Qt's
bookkeeping. So no QThreadPool, QtConcurrent, QThread::create, QFuture continuation launched on Qt's global pool
(QtFuture::Launch::Async), and no QThread of ours: derived from (class or struct), made with new or
make_unique/make_shared, declared (static or not), or held by value in a template (std::optional<QThread>). And
every thread starts through core::start_thread or core::run_detached, which name it and run it behind the exception
barrier: no std::thread, std::jthread or std::async started anywhere else. The calls allowed are core's own: the
sanitizer build's in core/thread_sanitizer.h, which keeps the threads of Qt's global pool, and core/threads.cpp's
two, which start the named threads. Fails, one line per fault.

    scripts/check_qt_threads.py [<source root>]
"""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cpp_tokens  # noqa: E402

FOLDERS = ("src", "app", "sim")
SUFFIXES = (".cpp", ".h")
QT_THREAD = re.compile(
    r"\bQThreadPool\b|\bQtConcurrent\w*\b|\bQThread\s*::\s*create\b|\bLaunch\s*::\s*Async\b"
    # A QThread of ours: derived from, made with new or make_unique/make_shared, declared, or held by value in a
    # template (a guard or a cast to Qt's thread, QPointer<QThread>, qobject_cast<QThread*>, holds none).
    r"|\b(?:class|struct)\b[^;{}()]*:[^;{}]*\bQThread\b(?!\s*::)"
    r"|\bnew\s+QThread\b|\bQThread\s+\w+\s*[;({=]"
    r"|\b(?!QPointer\b|include\b)\w+\s*<\s*(?:[^<>;{}()]*,\s*)?QThread\s*[,>]")
STD_ASYNC = re.compile(r"\bstd\s*::\s*async\b")
# A standard thread made as a value (std::thread(...), std::jthread{...}) or declared with the arguments it starts
# with (std::thread listener([...] { ... })).
STD_THREAD = re.compile(r"\bstd\s*::\s*j?thread\s*(?:\w+\s*)?([({])")
# What a function's declaration holds after its opening parenthesis: a first parameter, a type then its name, as in
# `std::jthread start_thread(std::string name, ...)`.
DECLARATION_PARAMETERS = re.compile(
    r"\s*(?:const\s+)?(?:\w+\s*::\s*)*\w+\b(?:\s*<[^;{}()]*>)?(?:\s+const\b)?(?:\s*[&*]+)?\s*(?<!\w)\w+\b\s*[,)=]")
QT_FAULT = "a thread of Qt's given work of ours; start threads with core::start_thread (core/threads.h)"
STD_FAULT = ("a thread started outside core/threads; start threads with core::start_thread or core::run_detached "
             "(core/threads.h)")
# Core's own calls (the sanitizer build's header includes what it calls).
ALLOWED = {("src/core/thread_sanitizer.h", "#include <QThreadPool>"),
           ("src/core/thread_sanitizer.h", "QThreadPool::globalInstance()->setExpiryTimeout(-1);"),
           ("src/core/threads.cpp",
            "thread = std::jthread([name, body = std::move(body), options](std::stop_token stop) {"),
           ("src/core/threads.cpp", "std::thread([name = std::move(name), body = std::move(body), options] {")}
# String and character literals, line and block comments.
NOT_CODE = re.compile(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|//[^\n]*|/\*.*?\*/', re.DOTALL)


def code_of(text):
    """The text with its literals and comments blanked, lines kept where they were."""
    def blank(match):
        kept = match.group(0)
        return '""' if kept.startswith('"') else re.sub(r"[^\n]", " ", kept)
    return NOT_CODE.sub(blank, text)


def starts_a_thread(code, match):
    """Whether a standard thread written at `match` is made with what it runs: a value made with arguments, or a
    name declared with them, not a function's declaration returning one, nor a thread made empty."""
    opening = match.end(1)
    closing = {"(": ")", "{": "}"}[match.group(1)]
    if code[opening:].lstrip().startswith(closing):
        return False
    named = re.match(r"\bstd\s*::\s*j?thread\s*\w", match.group(0)) is not None
    return not (named and match.group(1) == "(" and DECLARATION_PARAMETERS.match(code, opening))


def faults_in(code):
    """(offset, fault text) of each refused form in `code`."""
    found = [(match.start(), QT_FAULT) for match in QT_THREAD.finditer(code)]
    found += [(match.start(), STD_FAULT) for match in STD_ASYNC.finditer(code)]
    found += [(match.start(), STD_FAULT) for match in STD_THREAD.finditer(code) if starts_a_thread(code, match)]
    return sorted(found)


def check(root):
    faults = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            text = path.read_text(encoding="utf-8")
            lines = text.splitlines()
            code = code_of(text)
            reported = set()
            for offset, fault in faults_in(code):
                number = code.count("\n", 0, offset) + 1
                line = lines[number - 1].strip()
                if (relative, line) in ALLOWED or number in reported:
                    continue
                reported.add(number)
                faults.append(f"{relative}:{number}: {line}: {fault}")
    return faults


def main(argv):
    return cpp_tokens.run_check(argv, __doc__, check)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
