#!/usr/bin/env python3
"""The check that no program code gives work to Qt's threads or starts a thread outside core/threads, on small
trees: each case plants files and expects exactly its faults."""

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
    "src/core/threads.cpp": "void start()\n{\n"
                            "            thread = std::jthread([name, body = std::move(body), options](std::stop_token stop) {\n"
                            "            });\n"
                            "    std::thread([name = std::move(name), body = std::move(body), options] {\n    }).detach();\n}\n",
    "src/ui/hub.cpp": "#include <QThread>\nif (QThread::currentThread() == thread()) {}\n"
                      "// QThreadPool::globalInstance()->start(task); in a comment\n"
                      'log("QtConcurrent::run");\n/* QThread::create(\n   work) */\nQThread* const gui = thread();\n'
                      "const QPointer<QThread> owner = thread();\nauto* as_thread = qobject_cast<QThread*>(object);\n"
                      "future.then(this, [] { shown(); });\n",
    # Threads held, declared or named, none started here.
    "src/low/loop.h": "#include <thread>\n[[nodiscard]] std::jthread start_loop(std::string name, double seconds);\n"
                      "[[nodiscard]] std::jthread start_sync(\n    std::shared_ptr<Store> store, core::ThreadOptions options);\n"
                      "std::jthread make_idle();\nstd::jthread thread_;\nstd::jthread idle_{};\n"
                      "std::vector<std::jthread> threads_;\nconst auto id = std::hash<std::thread::id>{}(id_of());\n"
                      "const std::jthread reader = core::start_thread(\"reader\", read);\n"
                      "// std::thread([] { work(); }).detach(); in a comment\n",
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
    ("a QThread derived from by a struct, declared static, held in a template",
     {"src/low/more.h": "struct Worker : QThread {\n};\nstatic QThread spare;\nstd::optional<QThread> held;\n"
                        "class Later final\n    : public QObject\n    , protected QThread {\n};\n"},
     ["src/low/more.h:1:", "src/low/more.h:3:", "src/low/more.h:4:", "src/low/more.h:5:"]),
    ("a continuation on Qt's global pool",
     {"src/low/then.cpp": "auto next = future.then(QtFuture::Launch::Async, [] { work(); });\n"},
     ["src/low/then.cpp:1:"]),
    ("the simulated counter's code too",
     {"sim/run.cpp": "QThreadPool::globalInstance()->start(task);\nstd::thread([] { play(); }).detach();\n"},
     ["sim/run.cpp:1:", "sim/run.cpp:2:"]),
    ("standard threads started outside core/threads",
     {"src/fakes/fake.cpp": "thread_ = std::thread([this] {\n    serve();\n});\n"
                            "std::thread listener([&server] { server.listen(); });\n"
                            "announcer_ = std::jthread([this](std::stop_token stop) { announce(stop); });\n"
                            "std::jthread reader{[] { read(); }};\nstd::thread runner(run, 3);\n"
                            "std::thread mover(std::move(body));\nauto done = std::async(std::launch::async, work);\n"},
     ["src/fakes/fake.cpp:1:", "src/fakes/fake.cpp:4:", "src/fakes/fake.cpp:5:", "src/fakes/fake.cpp:6:",
      "src/fakes/fake.cpp:7:", "src/fakes/fake.cpp:8:", "src/fakes/fake.cpp:9:"]),
    ("core's starts anywhere else",
     {"app/start.cpp": "            thread = std::jthread([name, body = std::move(body), options](std::stop_token stop) {\n"
                       "            });\n"},
     ["app/start.cpp:1:"]),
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
