#!/usr/bin/env python3
"""Sorts the ThreadSanitizer reports of a test run and fails on every one that is not Qt's own bookkeeping.

    tsan_reports.py <folder of report files>

Qt 6 from Debian is not built with ThreadSanitizer and carries no symbol for its internal functions. Its own
hand-overs go through QMutex, QSemaphore and atomics the runtime cannot see: the list of events posted to a
thread, the queue of its thread pool's threads, the image rows and the tasks of the conversions Qt Gui runs on that
pool. Two threads touching such memory in turn show as a race between "<null>" frames of Qt's libraries, which no
suppression can name (suppressing the libraries whole would hide Qt copying our memory:
tests/sanitizer/qt_copy_race.cpp). A report is Qt's own when, and only when, it is a data race and:
  - both accesses are made by a runtime interceptor (a copy, an allocation, a release) that a shared library
    called, never our code, which is linked into each executable;
  - one of them by a Qt function without a symbol, one Qt does not export and our code cannot call;
  - the memory is Qt's: the heap block was allocated by Qt, or, without a block, the access that allocated or
    released it is Qt's.
Or, when the runtime lost the earlier access's stack, the one it kept is a Qt function without a symbol
allocating or releasing memory on a thread of Qt's global pool, where the program runs nothing of its own.
Every other report is printed whole, and the script exits with status 1. Qt's own reports are counted by the Qt
address that made them, for the record.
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
QT_LIBRARIES = ("libQt6Core.so", "libQt6Gui.so")
LOST_STACK = "[failed to restore the stack]"
ACCESS_THREAD = re.compile(r" by thread (T\d+):$")
QT_POOL_THREAD = "Thread (pooled)"
ALLOCATIONS = {"malloc", "calloc", "realloc", "free", "operator new", "operator delete", "operator new[]",
               "operator delete[]"}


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


def in_qt(frame):
    return frame is not None and frame.group("module").startswith(QT_LIBRARIES)


def in_shared_library(frame):
    """Code of a library the program links dynamically: never ours, which is linked into each executable."""
    return frame is not None and ".so" in frame.group("module")


def qt_internal(frame):
    """A function of Qt without a symbol: one Qt does not export, so one our code cannot call."""
    return in_qt(frame) and frame.group("function") == "<null>"


def is_allocation(frames):
    return bool(frames) and frames[0].group("function").split("(")[0] in ALLOCATIONS


def freed_on_qt_pool(report, accesses):
    """When the runtime lost the earlier access's stack: a block that Qt's own code allocates or frees on a thread
    of Qt's global pool, on which the program never runs work of its own (Qt runs its image conversions there)."""
    known = [(header, frames) for header, frames in accesses if frames]
    if len(known) != 1 or LOST_STACK not in "\n".join(report):
        return None
    header, frames = known[0]
    caller = first_frame_outside_runtime(frames)
    thread = ACCESS_THREAD.search(header)
    if not (is_allocation(frames) and qt_internal(caller) and thread
            and f"  Thread {thread.group(1)} '{QT_POOL_THREAD}'" in "\n".join(report)):
        return None
    return f"{caller.group('module')}+{caller.group('offset')}"


def qt_own_race(report):
    """The Qt address that made the report when it is Qt's own bookkeeping, otherwise None."""
    if not report[0].startswith(REPORT_START + " data race"):
        return None
    stacks = sections(report)
    accesses = [(header, frames) for header, frames in stacks if ACCESS_HEADER.match(header)]
    locations = [frames for header, frames in stacks if LOCATION_HEADER.match(header)]
    if len(accesses) != 2 or len(locations) > 1:
        return None
    if not all(frames for header, frames in accesses):
        return freed_on_qt_pool(report, accesses)
    accesses = [frames for header, frames in accesses]
    callers = [first_frame_outside_runtime(frames) for frames in accesses]
    # Both accesses are made inside a shared library, by the runtime's interceptor that library called.
    if not all(frames[0].group("module").startswith("libtsan") and in_shared_library(caller)
               for frames, caller in zip(accesses, callers)):
        return None
    # One of them by Qt's own internal code.
    internal = [caller for caller in callers if qt_internal(caller)]
    if not internal:
        return None
    # On memory Qt allocated: the block's allocation, or else the access that allocated or freed it, is Qt's.
    if locations:
        if not in_qt(first_frame_outside_runtime(locations[0])):
            return None
    elif not all(in_qt(caller) for frames, caller in zip(accesses, callers) if is_allocation(frames)) \
            or not any(is_allocation(frames) for frames in accesses):
        return None
    return f"{internal[0].group('module')}+{internal[0].group('offset')}"


def main(argv):
    if len(argv) != 2:
        print("usage: tsan_reports.py <folder of report files>", file=sys.stderr)
        return 2
    folder = pathlib.Path(argv[1])
    qt_own = collections.Counter()
    unexplained = []
    for path in sorted(folder.glob("*")) if folder.is_dir() else []:
        for report in reports_in(path.read_text(errors="replace")):
            where = qt_own_race(report)
            if where is None:
                unexplained.append((path.name, report))
            else:
                qt_own[where] += 1
    for where, count in sorted(qt_own.items()):
        print(f"tsan_reports: {count} report(s) of Qt's own bookkeeping at {where}")
    for name, report in unexplained:
        print(f"tsan_reports: in {name}:")
        print("\n".join(report))
        print(REPORT_END)
    print(f"tsan_reports: {len(unexplained)} report(s) to look at, {sum(qt_own.values())} of Qt's own")
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
