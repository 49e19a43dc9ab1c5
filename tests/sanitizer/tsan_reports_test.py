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
OUR_CALLER = "    #2 velmora::ui::show_next_to(QWidget*) src/ui/panel.cpp:34 (test_app+0x10e6fbd)\n"
LOST = "    [failed to restore the stack]\n"


def block(allocator):
    return ("  Location is heap block of size 66 at 0x7b1400007800 allocated by main thread:\n"
            f"    #0 malloc {RUNTIME}\n{allocator}{OUR_CALLER}")


QT_ARRAYS = block("    #1 QArrayData::reallocateUnaligned(QArrayData*, void*, long long, long long, "
                  "QArrayData::AllocationOption) <null> (libQt6Core.so.6+0x1f7367)\n")
QT_IMAGE = block("    #1 QImageData::create(QSize const&, QImage::Format) <null> (libQt6Gui.so.6+0x141698)\n")
OUR_HEAP = block("    #1 main src/ours.cpp:8 (test_app+0x1200)\n")


def report(first, second, location="", kind="data race", second_thread="thread T1"):
    return ("==================\n"
            f"WARNING: ThreadSanitizer: {kind} (pid=20466)\n"
            f"  Write of size 8 at 0x7b1400007810 by thread T3:\n{first}\n"
            f"  Previous write of size 8 at 0x7b1400007810 by {second_thread}:\n{second}\n"
            f"{location}\n"
            "  Thread T3 'Thread (pooled)' (tid=20495, running) created by main thread at:\n"
            f"    #0 pthread_create {RUNTIME}\n"
            "    #1 QThread::start(QThread::Priority) <null> (libQt6Core.so.6+0x2540e3)\n\n"
            "  Thread T1 'card-worker' (tid=20496, running) created by main thread at:\n"
            f"    #0 pthread_create {RUNTIME}\n\n"
            "SUMMARY: ThreadSanitizer: data race (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x257929)\n"
            "==================\n")


CASES = [
    # (what, report text, Qt's own)
    ("two threads of Qt's pool growing its private list",
     report(COPY + UNNAMED_QT_CORE, COPY + UNNAMED_QT_CORE, QT_ARRAYS), True),
    ("a worker of ours posting an event while the GUI thread posts one",
     report(COPY + UNNAMED_QT_CORE + OUR_CALLER, COPY + UNNAMED_QT_CORE, QT_ARRAYS), True),
    ("image rows a pooled thread converts, copied by the asking thread",
     report(COPY + NAMED_QT_GUI + OUR_CALLER, COPY + UNNAMED_QT_GUI, QT_IMAGE), True),
    ("a conversion task Qt allocates and its pooled thread deletes",
     report(DELETE + UNNAMED_QT_GUI, NEW + UNNAMED_QT_GUI + OUR_CALLER), True),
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
        for texts, status in [([], 0), ([CASES[0][1], CASES[3][1]], 0), ([CASES[0][1], CASES[6][1]], 1)]:
            with self.subTest(reports=len(texts), status=status), tempfile.TemporaryDirectory() as folder:
                for index, text in enumerate(texts):
                    Path(folder, f"report.{index}").write_text(text)
                printed = io.StringIO()
                with contextlib.redirect_stdout(printed):
                    self.assertEqual(tsan_reports.main(["tsan_reports.py", folder]), status)
                self.assertEqual("src/ours.cpp" in printed.getvalue(), status == 1)


if __name__ == "__main__":
    unittest.main()
