#!/usr/bin/env python3
"""Sorts the ThreadSanitizer reports of a test run and fails on every one that is not Qt's own bookkeeping.

    tsan_reports.py <folder of report files>

Qt 6 from Debian is not built with ThreadSanitizer and carries no symbol for its internal functions. Its own
hand-overs go through QMutex, QSemaphore and atomics the runtime cannot see: the list of events posted to a
thread, the queue of its thread pool's threads, the image rows and the tasks of the conversions Qt Gui runs on that
pool. Two threads touching such memory in turn show as a race between "<null>" frames of Qt's libraries, which no
suppression can name (suppressing the libraries whole would hide Qt copying our memory:
tests/sanitizer/qt_copy_race.cpp).

A data race is Qt's own only when both its accesses were made on Qt's threads: the main thread (where Qt runs its
event loop) or a thread Qt started (QThread::start: its pool's; the program starts none, its threads go through
core/threads). A thread of ours, or one the runtime no longer describes (it forgets an ended thread once enough
later ones ended, and cannot tell then whose it was), keeps the report: under the sanitizer Qt's pool keeps its
threads until the application ends (core/thread_sanitizer.h), so Qt's own stay described. Then it is Qt's own
when, and only when:
  - both accesses are made by a runtime interceptor (a copy, an allocation, a release) that a shared library
    called, never our code, which is linked into each executable; one of them by a Qt function without a symbol,
    one Qt does not export and our code cannot call; and the memory is Qt's: the heap block was allocated by Qt,
    or, without a block, the access that allocated or released it is Qt's;
  - or, the runtime having lost the earlier access's stack (or cut it at its own frames, in code without frame
    pointers), the one it kept is a Qt function without a symbol allocating or releasing memory on a thread of
    Qt's pool, or working there on memory Qt allocated;
  - or the lost one was made on an ended thread that Qt started, and the kept one is Qt's code (with a symbol or
    not) having the runtime copy, allocate or release Qt's memory: the pixels of an image Qt allocated (libpng
    also copies them when Qt saves the image), or, without a heap block, a release by Qt's code;
  - or one of them is made under a function through which Qt allocates, grows and frees its implicitly shared
    data (QArrayData::allocate, QArrayData::reallocateUnaligned, QVariant::~QVariant, QObject::~QObject: the
    payload of its arrays, a variant's value, an object's weak reference, handed between its pooled threads
    through a reference count inside Qt), and both are made inside Qt's code; a stack the runtime lost counts as
    Qt's on a thread Qt started only, never on the main thread, where our code runs too.
One race is Qt's own whichever described threads made it: the allocation and the release of one block, both by
Qt's code without a symbol, one of them on a thread of Qt's pool: a task Qt Gui makes on the thread that asks it to
convert or scale an image (a thread of ours too) and its pooled thread deletes.
A misuse of a mutex is Qt's own when it is the mutex a QWaitCondition keeps in its private block, locked and
unlocked only inside its own functions: under libfaketime (the simulated counter's runs with a fixed calendar),
its timed waits go to glibc through that library and the runtime does not see them. So is a race between two of
QWaitCondition's own functions on that block (its mutex locked by one, destroyed by the other), on Qt's threads.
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
ACCESS_THREAD = re.compile(r" by thread (T\d+)(?: \(mutexes: [^)]*\))?:$")
ACCESS_ON_MAIN = re.compile(r" by main thread(?: \(mutexes: [^)]*\))?:$")
QT_POOL_THREAD = "Thread (pooled)"
THREAD_CREATED = re.compile(r"^  Thread (T\d+) (?:'[^']*' )?\(tid=\d+, (running|finished)\) created by .* at:$")
QT_THREAD_START = "QThread::start("
QT_IMAGE_PIXELS = "QImageData::create("
IMAGE_ENCODERS = ("libpng16.so",)
# The misuses of a mutex the runtime reports, and the stack of the mutex's creation.
MUTEX_MISUSES = (REPORT_START + " double lock of a mutex", REPORT_START + " unlock of an unlocked mutex")
MUTEX_CREATED = re.compile(r"^  Mutex M\d+ \(0x[0-9a-f]+\) created at:$")
WAIT_CONDITION = "QWaitCondition::"
WAIT_CONDITION_CREATED = "QWaitCondition::QWaitCondition("
# The functions of Qt under which its implicitly shared data is allocated, grown and freed.
QT_SHARED_DATA = ("QArrayData::allocate(", "QArrayData::reallocateUnaligned(", "QVariant::~QVariant(",
                  "QObject::~QObject(")
ALLOCATING = {"malloc", "calloc", "operator new", "operator new[]"}
RELEASING = {"free", "operator delete", "operator delete[]"}
ALLOCATIONS = ALLOCATING | RELEASING | {"realloc"}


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


def in_image_encoder(frame):
    """The encoder Qt hands an image's rows to when it saves it as PNG."""
    return frame is not None and frame.group("module").startswith(IMAGE_ENCODERS)


def in_shared_library(frame):
    """Code of a library the program links dynamically: never ours, which is linked into each executable."""
    return frame is not None and ".so" in frame.group("module")


def qt_internal(frame):
    """A function of Qt without a symbol: one Qt does not export, so one our code cannot call."""
    return in_qt(frame) and frame.group("function") == "<null>"


def is_allocation(frames):
    return bool(frames) and frames[0].group("function").split("(")[0] in ALLOCATIONS


def on_qt_pool(report, header):
    """Whether the access of that header was made on a thread of Qt's global pool."""
    thread = ACCESS_THREAD.search(header)
    return bool(thread) and f"  Thread {thread.group(1)} '{QT_POOL_THREAD}'" in "\n".join(report)


def freed_on_qt_pool(report, accesses):
    """When the runtime lost the earlier access's stack: a block that Qt's own code allocates or frees on a thread
    of Qt's global pool, on which the program never runs work of its own (Qt runs its image conversions there)."""
    known = [(header, frames) for header, frames in accesses if frames]
    if len(known) != 1 or LOST_STACK not in "\n".join(report):
        return None
    header, frames = known[0]
    caller = first_frame_outside_runtime(frames)
    if not (is_allocation(frames) and qt_internal(caller) and on_qt_pool(report, header)):
        return None
    return f"{caller.group('module')}+{caller.group('offset')}"


def threads_described(report):
    """The threads the report describes: {"T26": (state, whether Qt started it)}, the state "running" or
    "finished". A thread Qt started is one QThread::start made: the program starts none (its threads go through
    core/threads) nor gives Qt's pool work of its own."""
    described = {}
    for header, frames in sections(report):
        created = THREAD_CREATED.match(header)
        if created:
            caller = first_frame_outside_runtime(frames)
            described[created.group(1)] = (created.group(2),
                                           in_qt(caller) and caller.group("function").startswith(QT_THREAD_START))
    return described


def on_qt_threads_only(report, accesses):
    """Whether every access was made on the main thread or on a thread Qt started; not when one was made on a
    thread of ours or on one the runtime no longer describes, which may have been ours."""
    described = threads_described(report)
    for header, frames in accesses:
        if ACCESS_ON_MAIN.search(header):
            continue
        thread = ACCESS_THREAD.search(header)
        if not (thread and described.get(thread.group(1), ("", False))[1]):
            return False
    return True


def qt_shared_data_race(accesses):
    """On Qt's threads (on_qt_threads_only holds): two accesses to Qt's implicitly shared data, one of them under a
    function of QT_SHARED_DATA, each made inside Qt's code (its first frame past the runtime in Qt's libraries). A
    stack the runtime lost is taken for Qt's on a thread Qt started, never on the main thread, where our code runs
    too. The reference count that orders these accesses is an atomic inside Qt; an access of our code to the same
    memory is a race of ours and keeps the report."""
    named = None
    for header, frames in accesses:
        caller = first_frame_outside_runtime(frames)
        if caller is None and ACCESS_ON_MAIN.search(header) or caller is not None and not in_qt(caller):
            return None
        named = named or next((frame for frame in frames
                               if in_qt(frame) and frame.group("function").startswith(QT_SHARED_DATA)), None)
    return f"{named.group('module')}+{named.group('offset')}" if named else None


def described_thread(report, header):
    """Whether the access of that header was made on the main thread or on a thread the report describes."""
    thread = ACCESS_THREAD.search(header)
    return bool(ACCESS_ON_MAIN.search(header)) or (bool(thread) and thread.group(1) in threads_described(report))


def ended_qt_thread(report, thread):
    """Whether `thread` ("T26") was started by Qt and has ended (Qt ends its pool's threads as the application
    ends)."""
    return threads_described(report).get(thread, ("", False)) == ("finished", True)


def lost_on_qt_thread(report, accesses, locations):
    """When the runtime lost the earlier access's stack or cut it at its own frames: the lost access made on an
    ended thread that Qt started, a copy, allocation or release that Qt's code
    (exported or not) or libpng has the runtime make on the pixels of an image Qt allocated, or, without a heap
    block, an allocation or release by Qt's code."""
    known = [(header, frames) for header, frames in accesses if first_frame_outside_runtime(frames)]
    lost = [header for header, frames in accesses if not first_frame_outside_runtime(frames)]
    if len(known) != 1 or len(lost) != 1:
        return None
    thread = ACCESS_THREAD.search(lost[0])
    header, frames = known[0]
    caller = first_frame_outside_runtime(frames)
    if not (thread and frames[0].group("module").startswith("libtsan")
            and (in_qt(caller) or in_image_encoder(caller))):
        return None
    if locations:
        allocator = first_frame_outside_runtime(locations[0])
        if in_qt(allocator) and qt_internal(caller) and on_qt_pool(report, header):
            return f"{caller.group('module')}+{caller.group('offset')}"
        if not (in_qt(allocator) and allocator.group("function").startswith(QT_IMAGE_PIXELS)):
            return None
    elif not (in_qt(caller) and is_allocation(frames)):
        # Without a block: only Qt releasing memory (it deletes its pool's ended threads as the application ends).
        return None
    if not ended_qt_thread(report, thread.group(1)):
        return None
    return f"{caller.group('module')}+{caller.group('offset')}"


def leading_frames(report):
    """The frames of the report's first stack, the one its first line introduces (a misuse of a mutex)."""
    frames = []
    for line in report[1:]:
        if line.startswith("  ") and not line.startswith("    "):
            break
        frame = FRAME.match(line)
        if frame:
            frames.append(frame)
    return frames


def in_wait_condition(frame):
    return in_qt(frame) and frame.group("function").startswith(WAIT_CONDITION)


def wait_condition_mutex_misuse(report):
    """A lock or unlock that the runtime takes for a misuse, of the mutex a QWaitCondition keeps in its private
    block and locks only inside its own functions, never left locked: a timed wait on it went through a library the
    runtime does not see (libfaketime, which the simulated counter's runs with a fixed calendar preload, passes
    pthread_cond_timedwait straight to glibc), so the runtime still takes the mutex for the waiting thread's.
    The mutex is known by the block it lives in or by its creation, either made by QWaitCondition's constructor."""
    if not report[0].startswith(MUTEX_MISUSES):
        return None
    caller = first_frame_outside_runtime(leading_frames(report))
    if not in_wait_condition(caller):
        return None
    made = [frames for header, frames in sections(report)
            if LOCATION_HEADER.match(header) or MUTEX_CREATED.match(header)]
    made_by = [first_frame_outside_runtime(frames) for frames in made]
    if not made_by or not all(in_qt(frame) and frame.group("function").startswith(WAIT_CONDITION_CREATED)
                              for frame in made_by):
        return None
    return f"{caller.group('module')}+{caller.group('offset')}"


def wait_condition_block_race(accesses, locations):
    """Two of QWaitCondition's own functions on the private block it allocated (its mutex, made, locked or
    destroyed there): a QWaitCondition's users order them with a QMutex of Qt's, which the runtime cannot see, or
    through a wait it did not see (libfaketime's, above)."""
    if len(locations) != 1 or not all(frames for header, frames in accesses):
        return None
    made_by = first_frame_outside_runtime(locations[0])
    callers = [first_frame_outside_runtime(frames) for header, frames in accesses]
    if not (in_wait_condition(made_by) and made_by.group("function").startswith(WAIT_CONDITION_CREATED)
            and all(frames[0].group("function").startswith("pthread_mutex_") and in_wait_condition(caller)
                    for (header, frames), caller in zip(accesses, callers))):
        return None
    return f"{callers[0].group('module')}+{callers[0].group('offset')}"


def pool_task_lifetime(report, accesses):
    """The allocation and the release of one block, both by Qt's code without a symbol, one of them on a thread of
    Qt's pool: a task Qt Gui made for its pool (an image it converts or scales in bands) on the thread that asked
    for the work, a thread of ours too, and deleted by the pooled thread that ran it. Nothing but Qt's own code
    touched the block between the two (any other access would be a report of its own). Both threads described: a
    thread the runtime forgot keeps the report, as everywhere."""
    if not all(frames for header, frames in accesses):
        return None
    callers = [first_frame_outside_runtime(frames) for header, frames in accesses]
    made = {frames[0].group("function").split("(")[0] for header, frames in accesses}
    if not (all(qt_internal(caller) for caller in callers) and made & ALLOCATING and made & RELEASING
            and any(on_qt_pool(report, header) for header, frames in accesses)
            and all(described_thread(report, header) for header, frames in accesses)):
        return None
    return f"{callers[0].group('module')}+{callers[0].group('offset')}"


def qt_own_race(report):
    """The Qt address that made the report when it is Qt's own bookkeeping, otherwise None."""
    if not report[0].startswith(REPORT_START + " data race"):
        return wait_condition_mutex_misuse(report)
    stacks = sections(report)
    accesses = [(header, frames) for header, frames in stacks if ACCESS_HEADER.match(header)]
    locations = [frames for header, frames in stacks if LOCATION_HEADER.match(header)]
    if len(accesses) != 2 or len(locations) > 1:
        return None
    if pool_task_lifetime(report, accesses):
        return pool_task_lifetime(report, accesses)
    if not on_qt_threads_only(report, accesses):
        return None
    if wait_condition_block_race(accesses, locations):
        return wait_condition_block_race(accesses, locations)
    if qt_shared_data_race(accesses):
        return qt_shared_data_race(accesses)
    if not all(first_frame_outside_runtime(frames) for header, frames in accesses):
        return freed_on_qt_pool(report, accesses) or lost_on_qt_thread(report, accesses, locations)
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
