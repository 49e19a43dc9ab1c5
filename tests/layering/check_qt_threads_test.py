#!/usr/bin/env python3
"""The check that no program code gives work to Qt's threads, on small trees: each case plants files and expects
exactly its faults."""

import importlib.util
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check_qt_threads.py"
spec = importlib.util.spec_from_file_location("check_qt_threads", SCRIPT)
check_qt_threads = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_qt_threads)

FILES = {
    "src/core/thread_sanitizer.h": "#include <QThreadPool>\ninline void keep()\n{\n"
                                   "    QThreadPool::globalInstance()->setExpiryTimeout(-1);\n}\n",
    "src/ui/hub.cpp": "#include <QThread>\nif (QThread::currentThread() == thread()) {}\n"
                      "// QThreadPool::globalInstance()->start(task); in a comment\n"
                      'log("QtConcurrent::run");\n/* QThread::create(\n   work) */\nQThread* const gui = thread();\n',
}

CASES = [
    # name, files added or replaced, expected faults (each a text the fault holds)
    ("the sanitizer build's call, Qt's thread asked about, comments and texts", {}, []),
    ("a task started on Qt's global pool",
     {"src/counter/print.cpp": "#include <QThreadPool>\nQThreadPool::globalInstance()->start([] { print(); });\n"},
     ["src/counter/print.cpp:1:", "src/counter/print.cpp:2: QThreadPool::globalInstance()->start("]),
    ("the sanitizer build's call anywhere else",
     {"app/start.cpp": "    QThreadPool::globalInstance()->setExpiryTimeout(-1);\n"}, ["app/start.cpp:1:"]),
    ("QtConcurrent and QThread::create",
     {"src/low/run.cpp": "#include <QtConcurrent>\nauto done = QtConcurrent::run(work);\n"
                         "auto thread = QThread::create(work);\n"},
     ["src/low/run.cpp:1:", "src/low/run.cpp:2:", "src/low/run.cpp:3:"]),
    ("a QThread of our own",
     {"src/low/worker.h": "class Worker : public QThread {\n};\nauto a = new QThread(parent);\n"
                          "auto b = std::make_unique<QThread>();\nQThread c;\n"},
     ["src/low/worker.h:1:", "src/low/worker.h:3:", "src/low/worker.h:4:", "src/low/worker.h:5:"]),
]


class CheckQtThreads(unittest.TestCase):
    def test_cases(self):
        for name, changes, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                for path, text in {**FILES, **changes}.items():
                    (root / path).parent.mkdir(parents=True, exist_ok=True)
                    (root / path).write_text(text, encoding="utf-8")
                (root / "app").mkdir(exist_ok=True)
                faults = check_qt_threads.check(root)
                self.assertEqual(len(faults), len(expected), faults)
                for text in expected:
                    self.assertTrue(any(text in fault for fault in faults), (text, faults))


if __name__ == "__main__":
    unittest.main()
