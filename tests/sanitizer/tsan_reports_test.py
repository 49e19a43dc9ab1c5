#!/usr/bin/env python3
"""The sorting of thread sanitizer reports, on reports shaped as the runtime writes them: Qt's own bookkeeping is
counted, everything else (a race of ours, Qt copying or freeing our memory, a lock-order inversion) fails the
run."""

import contextlib
import importlib.util
import io
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "sanitizers" / "tsan_reports.py"
spec = importlib.util.spec_from_file_location("tsan_reports", SCRIPT)
tsan_reports = importlib.util.module_from_spec(spec)
spec.loader.exec_module(tsan_reports)

RUNTIME = "../../../../src/libsanitizer/tsan/tsan_interceptors_posix.cpp:647 (libtsan.so.2+0x3ebb8)"
COPY = f"    #0 memcpy {RUNTIME}\n"
NEW = f"    #0 operator new(unsigned long) {RUNTIME}\n"
DELETE = f"    #0 operator delete(void*, unsigned long) {RUNTIME}\n"
UNNAMED_QT_CORE = "    #1 <null> <null> (libQt6Core.so.6+0x257929)\n"
UNNAMED_QT_GUI = "    #1 <null> <null> (libQt6Gui.so.6+0x531dd3)\n"
NAMED_QT_GUI = "    #1 QImage::copy(QRect const&) const <null> (libQt6Gui.so.6+0x141dd6)\n"
NAMED_QT_CORE = "    #1 QByteArray::QByteArray(char const*, long long) <null> (libQt6Core.so.6+0x1f8000)\n"
OURS = "    #1 fill src/ours.cpp:12 (test_app+0x1234)\n"
FREE_IMAGE = f"    #0 free {RUNTIME}\n    #1 QImageData::~QImageData() <null> (libQt6Gui.so.6+0x141574)\n"
OUR_CALLER = "    #2 velmora::ui::show_next_to(QWidget*) src/ui/panel.cpp:34 (test_app+0x10e6fbd)\n"
LOST = "    [failed to restore the stack]\n"


def block(allocator):
    return ("  Location is heap block of size 66 at 0x7b1400007800 allocated by main thread:\n"
            f"    #0 malloc {RUNTIME}\n{allocator}{OUR_CALLER}")


QT_ARRAYS = block("    #1 QArrayData::reallocateUnaligned(QArrayData*, void*, long long, long long, "
                  "QArrayData::AllocationOption) <null> (libQt6Core.so.6+0x1f7367)\n")
QT_IMAGE = block("    #1 QImageData::create(QSize const&, QImage::Format) <null> (libQt6Gui.so.6+0x141698)\n")
OUR_HEAP = block("    #1 main src/ours.cpp:8 (test_app+0x1200)\n")


# A thread Qt started that has ended, as the runtime describes it (its name is gone with it).
ENDED_QT_THREAD = ("  Thread T9 (tid=20501, finished) created by main thread at:\n"
                   f"    #0 pthread_create {RUNTIME}\n"
                   "    #1 QThread::start(QThread::Priority) <null> (libQt6Core.so.6+0x2540e3)\n\n")


def report(first, second, location="", kind="data race", second_thread="thread T4", first_thread="thread T3",
           threads=""):
    return ("==================\n"
            f"WARNING: ThreadSanitizer: {kind} (pid=20466)\n"
            f"  Write of size 8 at 0x7b1400007810 by {first_thread}:\n{first}\n"
            f"  Previous write of size 8 at 0x7b1400007810 by {second_thread}:\n{second}\n"
            f"{location}\n{threads}"
            "  Thread T3 'Thread (pooled)' (tid=20495, running) created by main thread at:\n"
            f"    #0 pthread_create {RUNTIME}\n"
            "    #1 QThread::start(QThread::Priority) <null> (libQt6Core.so.6+0x2540e3)\n\n"
            "  Thread T4 'Thread (pooled)' (tid=20497, running) created by main thread at:\n"
            f"    #0 pthread_create {RUNTIME}\n"
            "    #1 QThread::start(QThread::Priority) <null> (libQt6Core.so.6+0x2540e3)\n\n"
            "  Thread T1 'card-worker' (tid=20496, running) created by main thread at:\n"
            f"    #0 pthread_create {RUNTIME}\n\n"
            "SUMMARY: ThreadSanitizer: data race (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x257929)\n"
            "==================\n")


def misuse(locker, block_allocator, created_by=None, kind="double lock of a mutex"):
    """A misuse of a mutex as the runtime reports it: the lock, the block the mutex lives in, its creation."""
    created = ("  Mutex M2712 (0x7b180002dc00) created at:\n"
               f"    #0 pthread_mutex_init {RUNTIME}\n{created_by}{OUR_CALLER}\n" if created_by
               else "  Mutex M20401541332875168 is already destroyed.\n\n")
    return ("==================\n"
            f"WARNING: ThreadSanitizer: {kind} (pid=3523)\n"
            f"    #0 pthread_mutex_lock {RUNTIME}\n{locker}{OUR_CALLER}\n"
            "  Location is heap block of size 96 at 0x7b180002dc00 allocated by main thread:\n"
            f"    #0 operator new(unsigned long) {RUNTIME}\n{block_allocator}{OUR_CALLER}\n"
            f"{created}"
            "SUMMARY: ThreadSanitizer: double lock of a mutex (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x253cbb)\n"
            "==================\n")


WAKE_ONE = "    #1 QWaitCondition::wakeOne() <null> (libQt6Core.so.6+0x253cbb)\n"
WAIT_CONDITION_MADE = "    #1 QWaitCondition::QWaitCondition() <null> (libQt6Core.so.6+0x255c14)\n"
OUR_LOCK = "    #1 velmora::core::Queue::push(int) src/core/queue.cpp:20 (test_app+0x2000)\n"
OUR_MAKER = "    #1 velmora::core::Queue::Queue() src/core/queue.cpp:9 (test_app+0x1f00)\n"
# Qt's implicitly shared data: a list's payload grown, a variant's value and an object's weak reference freed.
REALLOCATE = (f"    #0 realloc {RUNTIME}\n    #1 QArrayData::reallocateUnaligned(QArrayData*, void*, long long, long long, "
              "QArrayData::AllocationOption) <null> (libQt6Core.so.6+0x1f7367)\n")
ALLOCATE = (f"    #0 malloc {RUNTIME}\n    #1 QArrayData::allocate(QArrayData**, long long, long long, long long, "
            "QArrayData::AllocationOption) <null> (libQt6Core.so.6+0x1f7012)\n")
FREE_VARIANT = f"    #0 free {RUNTIME}\n    #1 QVariant::~QVariant() <null> (libQt6Core.so.6+0x2a41c0)\n"
FREE_OBJECT = f"{DELETE}    #1 QObject::~QObject() <null> (libQt6Core.so.6+0x2c1a80)\n"
OUR_READ = "    #0 read_first src/ours.cpp:20 (test_app+0x1300)\n"

CASES = [
    # (what, report text, Qt's own)
    ("two threads of Qt's pool growing its private list",
     report(COPY + UNNAMED_QT_CORE, COPY + UNNAMED_QT_CORE, QT_ARRAYS), True),
    ("the GUI thread growing Qt's private list after a pooled thread",
     report(COPY + UNNAMED_QT_CORE + OUR_CALLER, COPY + UNNAMED_QT_CORE, QT_ARRAYS, first_thread="main thread"),
     True),
    ("a worker of ours in Qt's own code on Qt's memory, against the GUI thread (a widget's method on the worker)",
     report(DELETE + UNNAMED_QT_CORE, NEW + NAMED_QT_GUI + OUR_CALLER, first_thread="main thread",
            second_thread="thread T1"), False),
    ("the same, the worker being the later access",
     report(COPY + UNNAMED_QT_CORE + OUR_CALLER, COPY + UNNAMED_QT_CORE, QT_ARRAYS, first_thread="thread T1",
            second_thread="main thread"), False),
    ("the same, the worker's thread forgotten",
     report(COPY + UNNAMED_QT_CORE, COPY + UNNAMED_QT_CORE, QT_ARRAYS, first_thread="main thread",
            second_thread="thread T9"), False),
    ("image rows a pooled thread converts, copied by the asking thread",
     report(COPY + NAMED_QT_GUI + OUR_CALLER, COPY + UNNAMED_QT_GUI, QT_IMAGE), True),
    ("a conversion task Qt allocates and its pooled thread deletes",
     report(DELETE + UNNAMED_QT_GUI, NEW + UNNAMED_QT_GUI + OUR_CALLER), True),
    ("a conversion task Qt allocates on a worker of ours that asked for the work, deleted by its pooled thread",
     report(DELETE + UNNAMED_QT_GUI, NEW + UNNAMED_QT_GUI + OUR_CALLER, second_thread="thread T1"), True),
    ("the same, the GUI thread asking while it holds a lock",
     report(DELETE + UNNAMED_QT_GUI, NEW + UNNAMED_QT_GUI + OUR_CALLER,
            second_thread="main thread (mutexes: write M1106618853801941520)"), True),
    ("Qt's own code allocating on a worker of ours, releasing on the GUI thread",
     report(DELETE + UNNAMED_QT_GUI, NEW + UNNAMED_QT_GUI + OUR_CALLER, first_thread="main thread",
            second_thread="thread T1"), False),
    ("Qt's own code releasing on its pool what a forgotten thread allocated",
     report(DELETE + UNNAMED_QT_GUI, NEW + UNNAMED_QT_GUI + OUR_CALLER, second_thread="thread T9"), False),
    ("a pooled thread deleting Qt's task, the earlier stack lost", report(DELETE + UNNAMED_QT_GUI, LOST), True),
    ("a thread of ours deleting in Qt, the earlier stack lost",
     report(LOST, DELETE + UNNAMED_QT_GUI, second_thread="thread T1"), False),
    ("our code writing a buffer Qt copies", report(COPY + OURS, COPY + NAMED_QT_CORE, OUR_HEAP), False),
    ("Qt's own code copying memory we allocated", report(COPY + UNNAMED_QT_GUI, COPY + UNNAMED_QT_GUI, OUR_HEAP),
     False),
    ("two threads of ours using one image through Qt's public functions",
     report(COPY + NAMED_QT_GUI, COPY + NAMED_QT_GUI, QT_IMAGE), False),
    ("Qt freeing a block of ours", report(DELETE + UNNAMED_QT_GUI, NEW + OURS), False),
    ("our own code on Qt's array", report(COPY + UNNAMED_QT_CORE, "    #0 fill src/ours.cpp:12 (test_app+0x1234)\n",
                                          QT_ARRAYS), False),
    ("image rows an ended thread of Qt painted, copied by Qt on the asking thread, the earlier stack lost",
     report(COPY + NAMED_QT_GUI + OUR_CALLER, LOST, QT_IMAGE, first_thread="main thread", second_thread="thread T9",
            threads=ENDED_QT_THREAD), True),
    ("the same, the ended thread forgotten (it may have been ours)",
     report(COPY + NAMED_QT_GUI + OUR_CALLER, LOST, QT_IMAGE, first_thread="main thread", second_thread="thread T9"),
     False),
    ("image rows an ended thread of Qt painted, copied by libpng as Qt saves the image, the earlier stack lost",
     report(f"    #0 memcpy {RUNTIME}\n    #1 png_write_row <null> (libpng16.so.16+0x22482)\n{OUR_CALLER}", LOST,
            QT_IMAGE, first_thread="main thread", second_thread="thread T9", threads=ENDED_QT_THREAD), True),
    ("the same, the ended thread forgotten",
     report(f"    #0 memcpy {RUNTIME}\n    #1 png_write_row <null> (libpng16.so.16+0x22482)\n{OUR_CALLER}", LOST,
            QT_IMAGE, first_thread="main thread", second_thread="thread T9"), False),
    ("libpng copying our pixels that an ended thread of Qt touched, the earlier stack lost",
     report(f"    #0 memcpy {RUNTIME}\n    #1 png_write_row <null> (libpng16.so.16+0x22482)\n{OUR_CALLER}", LOST,
            OUR_HEAP, first_thread="main thread", second_thread="thread T9", threads=ENDED_QT_THREAD), False),
    ("Qt deleting what an ended thread of its own touched, the earlier stack lost",
     report(DELETE + UNNAMED_QT_CORE, LOST, first_thread="main thread", second_thread="thread T9",
            threads=ENDED_QT_THREAD), True),
    ("image rows a pooled thread copied while it held a lock, its stack cut at the runtime, copied again by Qt",
     report(COPY + UNNAMED_QT_GUI, COPY, QT_IMAGE, second_thread="thread T9 (mutexes: write M1469)",
            threads=ENDED_QT_THREAD), True),
    ("Qt's pool growing its private list, the earlier stack lost",
     report(COPY + UNNAMED_QT_CORE, LOST, QT_ARRAYS), True),
    ("Qt's own code deleting what a forgotten thread touched, the earlier stack lost",
     report(DELETE + UNNAMED_QT_CORE, LOST, first_thread="main thread", second_thread="thread T9"), False),
    ("an exported function of Qt deleting what a forgotten thread touched, the earlier stack lost",
     report(DELETE + NAMED_QT_CORE, LOST, first_thread="main thread", second_thread="thread T9"), False),
    ("image rows a pooled thread copied, its stack cut at the runtime, copied again by Qt",
     report(COPY + UNNAMED_QT_GUI, COPY, QT_IMAGE, second_thread="thread T9", threads=ENDED_QT_THREAD), True),
    ("our code reading the call event a worker of ours posted, the worker's stack lost (core/gui_handoff.h leaves "
     "the posting unwatched: this one posted some other way)",
     report("    #0 QEvent::type() const qcoreevent.h:297 (test_app+0x7e82ee)\n" + OUR_CALLER, LOST,
            block("    #1 QMetaObject::invokeMethodImpl(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, "
                  "void*) <null> (libQt6Core.so.6+0x130d34)\n"), first_thread="main thread",
            second_thread="thread T1"), False),
    ("our code reading a block of ours a worker of ours wrote, the worker's stack lost",
     report("    #0 QEvent::type() const qcoreevent.h:297 (test_app+0x7e82ee)\n" + OUR_CALLER, LOST, OUR_HEAP,
            first_thread="main thread"), False),
    ("image rows a thread of ours touched, copied by Qt, the earlier stack lost",
     report(COPY + NAMED_QT_GUI, LOST, QT_IMAGE, first_thread="main thread", second_thread="thread T1"), False),
    ("image rows a pooled thread converted, freed by the asking thread",
     report(FREE_IMAGE + OUR_CALLER, COPY + UNNAMED_QT_GUI, QT_IMAGE, first_thread="main thread"), True),
    ("an image the GUI thread copied, freed by a worker of ours",
     report(FREE_IMAGE + OUR_CALLER, COPY + NAMED_QT_GUI, QT_IMAGE, first_thread="thread T1",
            second_thread="main thread"), False),
    ("image rows a pooled thread converted, freed by a worker of ours",
     report(FREE_IMAGE + OUR_CALLER, COPY + UNNAMED_QT_GUI, QT_IMAGE, first_thread="thread T1"), False),
    ("Qt copying our memory that an ended thread of Qt touched, the earlier stack lost",
     report(COPY + UNNAMED_QT_GUI, LOST, OUR_HEAP, first_thread="main thread", second_thread="thread T9",
            threads=ENDED_QT_THREAD), False),
    ("our code on an image's rows that an ended thread of Qt touched, the earlier stack lost",
     report("    #0 fill src/ours.cpp:12 (test_app+0x1234)\n", LOST, QT_IMAGE, first_thread="main thread",
            second_thread="thread T9", threads=ENDED_QT_THREAD), False),
    ("Qt's own code on its list outside its pool, the earlier stack lost",
     report(COPY + UNNAMED_QT_CORE, LOST, QT_ARRAYS, first_thread="main thread", second_thread="thread T9"), False),
    ("two pooled threads growing a list of Qt's, both in exported functions",
     report(REALLOCATE, ALLOCATE, QT_ARRAYS), True),
    ("a pooled thread growing a list of Qt's, the other pooled thread's stack lost",
     report(REALLOCATE, LOST, QT_ARRAYS), True),
    ("the GUI thread in Qt freeing a variant's value a pooled thread allocated",
     report(FREE_VARIANT + OUR_CALLER, ALLOCATE, first_thread="main thread"), True),
    ("the GUI thread in Qt deleting an object whose weak reference a pooled thread dropped",
     report(FREE_OBJECT + OUR_CALLER, NEW + NAMED_QT_CORE, second_thread="main thread"), True),
    ("two threads of ours, one reading a list's element, the other growing the list",
     report(REALLOCATE + OUR_CALLER, OUR_READ, QT_ARRAYS, first_thread="thread T1", second_thread="thread T1"),
     False),
    ("a worker of ours freeing a variant's value the GUI thread read",
     report(FREE_VARIANT + OUR_CALLER, OUR_READ, first_thread="thread T1", second_thread="main thread"), False),
    ("a worker of ours deleting an object whose weak reference the GUI thread made in Qt",
     report(FREE_OBJECT + OUR_CALLER, NEW + NAMED_QT_CORE + OUR_CALLER, first_thread="thread T1",
            second_thread="main thread"), False),
    ("a pooled thread growing a list our code on the GUI thread reads",
     report(REALLOCATE, OUR_READ, QT_ARRAYS, second_thread="main thread"), False),
    ("a pooled thread growing a list, the GUI thread's stack lost",
     report(REALLOCATE, LOST, QT_ARRAYS, second_thread="main thread"), False),
    ("a pooled thread growing a list a forgotten thread touched in Qt",
     report(REALLOCATE, ALLOCATE, QT_ARRAYS, second_thread="thread T9"), False),
    ("Qt waking a wait condition whose timed wait the runtime did not see",
     misuse(WAKE_ONE, WAIT_CONDITION_MADE, WAIT_CONDITION_MADE), True),
    ("the same, the mutex's creation forgotten", misuse(WAKE_ONE, WAIT_CONDITION_MADE), True),
    ("the same, an unlock", misuse(WAKE_ONE, WAIT_CONDITION_MADE, kind="unlock of an unlocked mutex (or by a wrong "
                                   "thread)"), True),
    ("our code locking our mutex twice", misuse(OUR_LOCK, OUR_MAKER, OUR_MAKER), False),
    ("Qt's wait condition on a mutex of ours", misuse(WAKE_ONE, OUR_MAKER, OUR_MAKER), False),
    ("our code locking a mutex inside a wait condition's block", misuse(OUR_LOCK, WAIT_CONDITION_MADE), False),
    ("a lock-order inversion",
     report(COPY + UNNAMED_QT_CORE, COPY + UNNAMED_QT_CORE, QT_ARRAYS, kind="lock-order-inversion"), False),
]


class SortingTest(unittest.TestCase):
    def test_only_qt_cores_own_bookkeeping_is_set_aside(self):
        for what, text, qt_own in CASES:
            with self.subTest(what):
                reports = tsan_reports.reports_in("noise before\n" + text + "noise after\n")
                self.assertEqual(len(reports), 1)
                self.assertEqual(tsan_reports.qt_own_race(reports[0]) is not None, qt_own)

    def test_the_run_fails_on_any_report_to_look_at_and_prints_it_whole(self):
        text_of = {what: text for what, text, qt_own in CASES}
        qt_own = [text_of["two threads of Qt's pool growing its private list"],
                  text_of["a conversion task Qt allocates and its pooled thread deletes"]]
        ours = text_of["our code writing a buffer Qt copies"]
        for texts, status in [([], 0), (qt_own, 0), (qt_own[:1] + [ours], 1)]:
            with self.subTest(reports=len(texts), status=status), tempfile.TemporaryDirectory() as folder:
                for index, text in enumerate(texts):
                    Path(folder, f"report.{index}").write_text(text)
                printed = io.StringIO()
                with contextlib.redirect_stdout(printed):
                    self.assertEqual(tsan_reports.main(["tsan_reports.py", folder]), status)
                self.assertEqual("src/ours.cpp" in printed.getvalue(), status == 1)


if __name__ == "__main__":
    unittest.main()
