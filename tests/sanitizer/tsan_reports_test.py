#!/usr/bin/env python3
"""The sorting of thread sanitizer reports on reports as the runtime writes them: Qt Core's own bookkeeping is
counted, everything else (a race of ours, Qt copying our memory, a lock-order inversion) fails the run."""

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

INTERCEPTOR = ("    #0 memmove ../../../../src/libsanitizer/sanitizer_common/sanitizer_common_interceptors.inc:810 "
               "(libtsan.so.2+0x5dc76)\n")
UNNAMED_QT_CORE = "    #1 <null> <null> (libQt6Core.so.6+0x257929)\n"
QT_ARRAYS = ("  Location is heap block of size 66 at 0x7b1400007800 allocated by thread T3:\n"
             "    #0 realloc ../../../../src/libsanitizer/tsan/tsan_interceptors_posix.cpp:680 (libtsan.so.2+0x4302f)\n"
             "    #1 QArrayData::reallocateUnaligned(QArrayData*, void*, long long, long long, "
             "QArrayData::AllocationOption) <null> (libQt6Core.so.6+0x1f7367)\n"
             "    #2 velmora::entretien::PanneauDepistage::show_next_to(QWidget*) src/entretien/ui/panneau_depistage.cpp:34 "
             "(test_app+0x10e6fbd)\n")
OUR_FRAME = "    #1 fill src/ours.cpp:12 (test_app+0x1234)\n"
NAMED_QT_COPY = "    #1 QByteArray::QByteArray(char const*, long long) <null> (libQt6Core.so.6+0x1f8000)\n"
OUR_HEAP = ("  Location is heap block of size 256 at 0x7b1400009000 allocated by main thread:\n"
            "    #0 operator new(unsigned long) ../../../../src/libsanitizer/tsan/tsan_new_delete.cpp:64 (libtsan.so.2+0x8f162)\n"
            "    #1 main src/ours.cpp:8 (test_app+0x1200)\n")


def report(first, second, location, kind="data race"):
    return ("==================\n"
            f"WARNING: ThreadSanitizer: {kind} (pid=20466)\n"
            f"  Write of size 8 at 0x7b1400007810 by thread T3:\n{first}\n"
            f"  Previous write of size 8 at 0x7b1400007810 by thread T1:\n{second}\n"
            f"{location}\n"
            "  Thread T3 'Thread (pooled)' (tid=20495, running) created by main thread at:\n"
            "    #0 pthread_create ../../../../src/libsanitizer/tsan/tsan_interceptors_posix.cpp:1001 (libtsan.so.2+0x5e686)\n"
            "    #1 QThread::start(QThread::Priority) <null> (libQt6Core.so.6+0x2540e3)\n\n"
            "SUMMARY: ThreadSanitizer: data race (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x257929)\n"
            "==================\n")


QT_OWN = INTERCEPTOR + UNNAMED_QT_CORE
CASES = [
    # (what, report text, Qt's own)
    ("two threads of Qt's pool growing its private list", report(QT_OWN, QT_OWN, QT_ARRAYS), True),
    ("a worker of ours posting an event while the GUI thread posts one",
     report(QT_OWN + "    #2 post_to_gui include/velmora_core/core/gui_handoff.h:89 (test_app+0x143639c)\n", QT_OWN,
            QT_ARRAYS), True),
    ("our code writing a buffer Qt copies", report(INTERCEPTOR + OUR_FRAME, INTERCEPTOR + NAMED_QT_COPY, OUR_HEAP),
     False),
    ("an unnamed Qt copy of memory we allocated", report(QT_OWN, QT_OWN, OUR_HEAP), False),
    ("one access of our own code on Qt's array", report(QT_OWN, "    #0 fill src/ours.cpp:12 (test_app+0x1234)\n",
                                                        QT_ARRAYS), False),
    ("a lock-order inversion", report(QT_OWN, QT_OWN, QT_ARRAYS, kind="lock-order-inversion (potential deadlock)"),
     False),
]


class SortingTest(unittest.TestCase):
    def test_only_qt_cores_own_bookkeeping_is_set_aside(self):
        for what, text, qt_own in CASES:
            with self.subTest(what):
                reports = tsan_reports.reports_in("noise before\n" + text + "noise after\n")
                self.assertEqual(len(reports), 1)
                self.assertEqual(tsan_reports.qt_core_bookkeeping(reports[0]) is not None, qt_own)

    def test_the_run_fails_on_any_report_to_look_at_and_prints_it_whole(self):
        for texts, status in [([], 0), ([CASES[0][1], CASES[1][1]], 0), ([CASES[0][1], CASES[2][1]], 1)]:
            with self.subTest(reports=len(texts), status=status), tempfile.TemporaryDirectory() as folder:
                for index, text in enumerate(texts):
                    Path(folder, f"report.{index}").write_text(text)
                printed = io.StringIO()
                with contextlib.redirect_stdout(printed):
                    self.assertEqual(tsan_reports.main(["tsan_reports.py", folder]), status)
                self.assertEqual("src/ours.cpp:12" in printed.getvalue(), status == 1)


if __name__ == "__main__":
    unittest.main()
