#!/usr/bin/env python3
"""Sorts the ThreadSanitizer reports of a test run and fails on every one that is not Qt's own bookkeeping.

    tsan_reports.py <folder of report files>

Qt 6 from Debian is not built with ThreadSanitizer and carries no symbol for its internal functions. Its private
containers (the list of events posted to a thread, the queue of threads in its thread pool) are guarded by Qt's
own QMutex, which locks through futexes the runtime cannot see; when two threads grow such a list in turn, the
runtime sees only the two memmove calls and reports a race between two "<null>" frames of Qt Core. Such a report
cannot be suppressed by name, and suppressing Qt Core whole would hide Qt copying our memory
(tests/sanitizer/qt_copy_race.cpp). A report is Qt's own when, and only when:
  - it is a data race;
  - both accesses are made by a memory interceptor that Qt Core called from a function without a symbol (a
    function Qt does not export, so one our code cannot call);
  - the memory is a heap block Qt's array allocator (QArrayData) allocated.
Every other report is printed whole, and the script exits with status 1. Qt's own reports are counted by the Qt
Core address that made them, for the record.
"""
import collections
import pathlib
import re
import sys

REPORT_START = "WARNING: ThreadSanitizer:"
REPORT_END = "=================="
ACCESS_HEADER = re.compile(r"^  (?:Previous )?(?:atomic )?(?:[Rr]ead|[Ww]rite) of size \d+ at ")
LOCATION_HEADER = re.compile(r"^  Location is heap block of size \d+ at \S+ allocated by ")
FRAME = re.compile(r"^\s+#\d+ (?P<function>.*?) (?P<where>\S+) \((?P<module>[^()+]+)\+(?P<offset>0x[0-9a-f]+)\)$")
QT_CORE = "libQt6Core.so.6"


def reports_in(text):
    """Each report of a runtime's output, as its list of lines."""
    reports = []
    current = None
    for line in text.splitlines():
        if line.startswith(REPORT_START):
            current = [line]
            reports.append(current)
        elif current is not None:
            if line.startswith(REPORT_END):
                current = None
            else:
                current.append(line)
    return reports


def sections(report):
    """The report's stacks: a list of (header, frames), frames as match objects of FRAME."""
    found = []
    for line in report[1:]:
        if line.startswith("  ") and not line.startswith("    "):
            found.append((line, []))
        elif found:
            frame = FRAME.match(line)
            if frame:
                found[-1][1].append(frame)
    return found


def first_frame_outside_runtime(frames):
    for frame in frames:
        if not frame.group("module").startswith("libtsan"):
            return frame
    return None


def made_by_unnamed_qt_core(frames):
    caller = first_frame_outside_runtime(frames)
    return (caller is not None and caller.group("module") == QT_CORE and caller.group("function") == "<null>"
            and len(frames) > 0 and frames[0].group("module").startswith("libtsan"))


def allocated_by_qt_arrays(frames):
    caller = first_frame_outside_runtime(frames)
    return (caller is not None and caller.group("module") == QT_CORE
            and caller.group("function").startswith("QArrayData::"))


def qt_core_bookkeeping(report):
    """The Qt Core address that made the report when it is Qt's own bookkeeping, otherwise None."""
    if not report[0].startswith(REPORT_START + " data race"):
        return None
    stacks = sections(report)
    accesses = [frames for header, frames in stacks if ACCESS_HEADER.match(header)]
    locations = [frames for header, frames in stacks if LOCATION_HEADER.match(header)]
    if len(accesses) != 2 or len(locations) != 1:
        return None
    if not all(made_by_unnamed_qt_core(frames) for frames in accesses):
        return None
    if not allocated_by_qt_arrays(locations[0]):
        return None
    return first_frame_outside_runtime(accesses[0]).group("offset")


def main(argv):
    if len(argv) != 2:
        print("usage: tsan_reports.py <folder of report files>", file=sys.stderr)
        return 2
    folder = pathlib.Path(argv[1])
    qt_own = collections.Counter()
    unexplained = []
    for path in sorted(folder.glob("*")) if folder.is_dir() else []:
        for report in reports_in(path.read_text(errors="replace")):
            offset = qt_core_bookkeeping(report)
            if offset is None:
                unexplained.append((path.name, report))
            else:
                qt_own[offset] += 1
    for offset, count in sorted(qt_own.items()):
        print(f"tsan_reports: {count} report(s) of Qt Core's own bookkeeping at {QT_CORE}+{offset}")
    for name, report in unexplained:
        print(f"tsan_reports: in {name}:")
        print("\n".join(report))
        print(REPORT_END)
    print(f"tsan_reports: {len(unexplained)} report(s) to look at, {sum(qt_own.values())} of Qt's own")
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
