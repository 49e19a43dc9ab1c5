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

# Left alone everywhere: reads, in-memory devices, what comments, literals and directives say, core's writers,
# members and functions of the program's own that share a writer's name, names other namespaces qualify.
READS = """#include <fstream>
#include <spdlog/sinks/basic_file_sink.h>
std::ifstream in(path, std::ios::binary);
FILE* file = std::fopen(name, "rb");
QFile source(path);
if (source.open(QIODevice::ReadOnly | QIODevice::Text)) {}
QBuffer buffer(&bytes);
buffer.open(QIODevice::WriteOnly);
// std::ofstream out(path); QSaveFile in a comment; ::open(p, O_CREAT) and std::system("x")
log("std::ofstream(path) and fopen(path, \\"w\\") and QTemporaryFile");
auto raw = R"(QSaveFile file(path);)";
core::write_file_atomic(path, bytes);
core::append_to_file(journal, line);
settings.ofstream_count = 0;
int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
auto reader = core::RegularFileReader::open(path);
auto* random = QRandomGenerator::system();
std::filesystem::remove(path); fs::rename(from, to); folder_->rename(from, to); folder.remove(name);
names.erase(std::remove(names.begin(), names.end(), name), names.end());
bool rename(const std::string& from, const std::string& to) const override;
void open();
void Reader::open() { open(); }
"""

# Each form refused, planted once: the line of each in the text is expected to fail.
FORMS = [
    ("src/low/streams.cpp",
     "std::ofstream out(path, std::ios::binary | std::ios::app);\n"
     "std::ofstream(folder / name) << text;\n"
     "std::fstream both(path);\n"
     "std::wofstream wide(path);\n", [1, 2, 3, 4]),
    ("app/c_files.cpp",
     'FILE* a = std::fopen(path, "wb");\nFILE* b = fopen(path, "a");\nFILE* c = _wfopen(path, L"r+b");\n'
     "FILE* d = std::fopen(path, mode);\n", [1, 2, 3, 4]),
    ("src/low/qt.cpp",
     "QFile file(path);\nif (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {}\n"
     "QFile log(path);\nlog.open(QIODevice::Append);\n"
     "QFile(path).open(QIODevice::ReadWrite);\n"
     "void keep(QFile& out, QIODevice::OpenMode mode) { out.open(mode); }\n", [2, 4, 5, 6]),
    ("src/low/save.cpp", "#include <QSaveFile>\nQSaveFile out(path);\nout.commit();\n", [2]),
    ("src/low/temporary.cpp", "QTemporaryFile file(pattern);\nfile.open();\n", [1]),
    ("src/low/spdlog_files.cpp",
     "spdlog::details::file_helper helper;\n"
     "auto a = std::make_shared<spdlog::sinks::basic_file_sink_mt>(name);\n"
     "auto b = std::make_shared<spdlog::sinks::rotating_file_sink_st>(name, 10, 3);\n"
     "auto c = spdlog::daily_logger_mt(\"x\", name);\n"
     "auto d = spdlog::basic_logger_mt(\"y\", name);\n", [1, 2, 3, 4, 5]),
    ("src/low/c_names.cpp",
     "std::remove(name);\n::rename(from, to);\nif (remove(path.c_str()) != 0) {}\n_wrename(from, to);\n"
     "_wremove(name);\n",
     [1, 2, 3, 4, 5]),
    ("src/low/narrow_openers.cpp",
     'std::freopen(name, "r", stdin);\nFILE* f = _fsopen(name, "rb", _SH_DENYNO);\n_wfreopen(name, L"w", stdout);\n',
     [1, 2, 3]),
    ("src/low/shell.cpp",
     'std::system("cmd");\nFILE* p = popen(command, "r");\nif (::system(line) == 0) {}\n_wpopen(command, L"r");\n',
     [1, 2, 3, 4]),
    ("src/low/posix_open.cpp",
     "int a = ::open(path, O_WRONLY | O_CREAT, 0644);\n"
     "int b = open(path, O_RDWR | O_APPEND);\n"
     "int c = ::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_CREAT, 0600);\n"
     "int d = ::creat(path, 0644);\n"
     "int e = ::open(path, flags);\n", [1, 2, 3, 4, 5]),
    ("src/low/crt_open.cpp",
     "_wsopen_s(&fd, name, _O_RDWR | _O_CREAT, _SH_DENYNO, _S_IWRITE);\n"
     "int b = _wopen(name, _O_WRONLY | _O_APPEND);\n"
     "_sopen_s(&fd, name, _O_RDONLY, _SH_DENYNO, 0);\n"
     "int d = _open(name, flags);\n", [1, 2, 4]),
    ("app/create_file.cpp",
     "HANDLE a = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);\n"
     "HANDLE b = CreateFileW(path, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);\n"
     "HANDLE c = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);\n"
     "HANDLE d = CreateFileW(path, access, 0, nullptr, disposition, 0, nullptr);\n", [1, 2, 3, 4]),
]

LISTING = """set(VELMORA_SYSTEM_FORMS
    # POSIX
    src/platform/posix_
    src/platform/single_instance.cpp)
"""

# In the platform's system forms the system's openings are the facility, held to refusing a link at the name; the
# other writers are refused there as anywhere.
SYSTEM_FORMS = [
    ("a POSIX form that refuses links, or opens a fixed device", "src/platform/posix_held.cpp",
     "int a = ::openat(folder, name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0644);\n"
     "int b = ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);\n"
     'int c = ::open("/dev/null", O_RDWR);\n', []),
    ("a listed form whose opening follows a link", "src/platform/single_instance.cpp",
     "int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);\n", [1]),
    ("the Windows side: reparse points opened themselves, a new file, a device", "src/platform/win32/win32_x.cpp",
     "HANDLE a = CreateFileW(p, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);\n"
     "HANDLE b = CreateFileW(p, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);\n"
     'HANDLE c = CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);\n', []),
    ("the Windows side: a link followed, the C runtime's opening, another writer", "src/platform/win32/win32_y.cpp",
     "HANDLE a = CreateFileW(p, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);\n"
     "_wsopen_s(&fd, name, _O_RDWR | _O_APPEND | _O_CREAT, _SH_DENYNO, _S_IWRITE);\n"
     "QTemporaryFile file;\n", [1, 2, 3]),
    ("a platform file that is no system form", "src/platform/shared.cpp",
     "int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW, 0644);\n", [1]),
]

CASES = [
    # name, planted file, its text, the lines expected to fail
    ("reads, core's writers and names that only look like writers", "src/low/reads.cpp", READS, []),
    ("core, the desk's stand-ins and the fakes write as they must", "src/core/posix_files.cpp",
     "std::ofstream out(path);\nint fd = ::open(p, O_CREAT | O_WRONLY, 0644);\n", []),
    ("the desk's stand-ins", "src/platform/desk/desk_file.cpp", "std::ofstream out(path);\n", []),
    ("the fake servers", "src/fakes/fake_file.cpp", "QSaveFile out(path);\nstd::system(command);\n", []),
    ("a folder whose name only starts like an exempt one", "src/core_extra/file.cpp", "std::ofstream out(p);\n",
     [1]),
    ("core's writers by a path alone", "src/low/unheld.cpp",
     "core::unheld::write_file_atomic(path, bytes);\nusing namespace velmora::core::unheld;\n"
     "core::write_file_atomic(core::file_below(path, 1), bytes);\n", [1, 2]),
    ("the desk's stand-ins write by a path alone", "src/platform/desk/desk_unheld.cpp",
     "core::unheld::write_file_atomic(path, bytes);\n", []),
    ("core's Windows bodies name the writers by a path alone", "src/platform/win32/win32_write_steps.cpp",
     "OwnFileOpening target = unheld::open_own_file(file, OwnFileUse::read_write);\n", []),
    ("the rest of the Windows side does not", "src/platform/win32/win32_other.cpp",
     "core::unheld::append_to_file(file, bytes);\n", [1]),
] + [(f"the forms of {path}", path, text, lines) for path, text, lines in FORMS] + SYSTEM_FORMS


def plant(root, path, text):
    (root / path).parent.mkdir(parents=True, exist_ok=True)
    (root / path).write_text(text, encoding="utf-8")
    (root / "src").mkdir(exist_ok=True)
    (root / "app").mkdir(exist_ok=True)
    (root / "cmake").mkdir(exist_ok=True)
    (root / "cmake" / "system_forms.cmake").write_text(LISTING, encoding="utf-8")


class CheckFileWrites(unittest.TestCase):
    def test_cases(self):
        for name, path, text, lines in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                plant(root, path, text)
                faults = check_file_writes.check(root, exceptions={})
                self.assertEqual([fault.split(":")[1] for fault in faults], [str(line) for line in lines], faults)
                for fault in faults:
                    self.assertIn(path, fault)
                    self.assertTrue(any(instead in fault for instead in (
                        check_file_writes.INSTEAD, check_file_writes.INSTEAD_NAMES,
                        check_file_writes.INSTEAD_COMMAND, check_file_writes.INSTEAD_HELD)), fault)

    def test_an_exception_lets_one_opening_pass_and_fails_once_no_opening_needs_it(self):
        pipe = "src/platform/win32/win32_pipe.cpp"
        exceptions = {(pipe, "CreateFileW"): "a pipe's end"}
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            plant(root, pipe, "HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);\n")
            self.assertEqual(check_file_writes.check(root, exceptions), [])
            plant(root, pipe, "HANDLE h = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);\n")
            faults = check_file_writes.check(root, exceptions)
            self.assertEqual(len(faults), 1, faults)
            self.assertIn("no opening needs any more", faults[0])


if __name__ == "__main__":
    unittest.main()
