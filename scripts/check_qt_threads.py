#!/usr/bin/env python3
"""Holds the program's threads to core/threads: no code of src/ or app/ gives work to Qt's threads or starts a
QThread of its own (QThreadPool, QtConcurrent, QThread::create, a QThread made or derived from). The thread
sanitizer run's verdict (scripts/sanitizers/tsan_reports.py) takes every thread Qt started for Qt's own, on which
only Qt's code runs: a task of ours on one of them would be set aside with Qt's bookkeeping. The one call allowed
is the sanitizer build's own, in core/thread_sanitizer.h, which keeps the threads of Qt's global pool. Fails, one
line per fault.

    scripts/check_qt_threads.py [<source root>]
"""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cpp_tokens  # noqa: E402

FOLDERS = ("src", "app")
SUFFIXES = (".cpp", ".h")
REFUSED = re.compile(r"\bQThreadPool\b|\bQtConcurrent\w*\b|\bQThread\s*::\s*create\b"
                     # A QThread of ours: derived from, made with new or make_unique/make_shared, or declared.
                     r"|\b(?:public|protected|private)\s+QThread\b|\bnew\s+QThread\b"
                     r"|\bmake_(?:unique|shared)\s*<\s*QThread\s*>|^\s*(?:const\s+)?QThread\s+\w+\s*[;({]")
# The sanitizer build's one call (the header includes what it calls).
ALLOWED = {("src/core/thread_sanitizer.h", "#include <QThreadPool>"),
           ("src/core/thread_sanitizer.h", "QThreadPool::globalInstance()->setExpiryTimeout(-1);")}
# String and character literals, line and block comments.
NOT_CODE = re.compile(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|//[^\n]*|/\*.*?\*/', re.DOTALL)


def code_of(text):
    """The text with its literals and comments blanked, lines kept where they were."""
    def blank(match):
        kept = match.group(0)
        return '""' if kept.startswith('"') else re.sub(r"[^\n]", " ", kept)
    return NOT_CODE.sub(blank, text)


def check(root):
    faults = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            text = path.read_text(encoding="utf-8")
            for number, (line, code) in enumerate(zip(text.splitlines(), code_of(text).splitlines()), 1):
                if REFUSED.search(code) and (relative, line.strip()) not in ALLOWED:
                    faults.append(f"{relative}:{number}: {line.strip()}: a thread of Qt's given work of ours; "
                                  "start threads with core::start_thread (core/threads.h)")
    return faults


def main(argv):
    return cpp_tokens.run_check(argv, __doc__, check)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
