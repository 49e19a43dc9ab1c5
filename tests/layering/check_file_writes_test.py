#!/usr/bin/env python3
"""The file write check on small trees: each case plants one file and expects exactly its faults."""

import importlib.util
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check_file_writes.py"
spec = importlib.util.spec_from_file_location("check_file_writes", SCRIPT)
check_file_writes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_file_writes)

# Left alone everywhere: reads, in-memory devices, what comments, literals and directives say, core's writers.
READS = """#include <fstream>
std::ifstream in(path, std::ios::binary);
FILE* file = std::fopen(name, "rb");
QFile source(path);
if (source.open(QIODevice::ReadOnly | QIODevice::Text)) {}
QBuffer buffer(&bytes);
buffer.open(QIODevice::WriteOnly);
// std::ofstream out(path); QSaveFile in a comment
log("std::ofstream(path) and fopen(path, \\"w\\")");
auto raw = R"(QSaveFile file(path);)";
core::write_file_atomic(path, bytes);
core::append_to_file(journal, line);
settings.ofstream_count = 0;
"""

CASES = [
    # name, planted file, its text, the lines expected to fail
    ("reads and core's writers", "src/low/reads.cpp", READS, []),
    ("a stream opened for writing, by name or as a temporary", "src/low/streams.cpp",
     "std::ofstream out(path, std::ios::binary | std::ios::app);\n"
     "std::ofstream(folder / name) << text;\n"
     "std::fstream both(path);\n"
     "std::wofstream wide(path);\n", [1, 2, 3, 4]),
    ("a C opening that writes, or whose mode cannot be read", "app/c_files.cpp",
     'FILE* a = std::fopen(path, "wb");\nFILE* b = fopen(path, "a");\nFILE* c = _wfopen(path, L"r+b");\n'
     "FILE* d = std::fopen(path, mode);\n", [1, 2, 3, 4]),
    ("a QFile opened for writing, declared or temporary, or with a mode that cannot be read", "src/low/qt.cpp",
     "QFile file(path);\nif (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {}\n"
     "QFile log(path);\nlog.open(QIODevice::Append);\n"
     "QFile(path).open(QIODevice::ReadWrite);\n"
     "void keep(QFile& out, QIODevice::OpenMode mode) { out.open(mode); }\n", [2, 4, 5, 6]),
    ("a QSaveFile", "src/low/save.cpp", "#include <QSaveFile>\nQSaveFile out(path);\nout.commit();\n", [2]),
    ("core, the desk's stand-ins and the fakes write as they must", "src/core/posix_files.cpp",
     "std::ofstream out(path);\n", []),
    ("the desk's stand-ins", "src/platform/desk/desk_file.cpp", "std::ofstream out(path);\n", []),
    ("the fake servers", "src/fakes/fake_file.cpp", "QSaveFile out(path);\n", []),
    ("a folder whose name only starts like an exempt one", "src/core_extra/file.cpp", "std::ofstream out(p);\n",
     [1]),
]


class CheckFileWrites(unittest.TestCase):
    def test_cases(self):
        for name, path, text, lines in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(text, encoding="utf-8")
                (root / "src").mkdir(exist_ok=True)
                (root / "app").mkdir(exist_ok=True)
                faults = check_file_writes.check(root)
                self.assertEqual([fault.split(":")[1] for fault in faults], [str(line) for line in lines], faults)
                for fault in faults:
                    self.assertIn("core::write_file_atomic", fault)
                    self.assertIn("core::append_to_file", fault)


if __name__ == "__main__":
    unittest.main()
