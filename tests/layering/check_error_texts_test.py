#!/usr/bin/env python3
"""The error text check on small trees: each case plants one file and expects exactly its faults."""

import importlib.util
import tempfile
import unittest
import unittest.mock
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check_error_texts.py"
spec = importlib.util.spec_from_file_location("check_error_texts", SCRIPT)
check_error_texts = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_error_texts)

# Left alone: error_text itself, a category's declaration and definition of message(), what comments, literals and
# directives say, other names that hold the word.
ALLOWED = """#include "core/error_text.h"
log->warn("[FILES] refusé : {}", core::error_text(error));
std::string message(int code) const override;
std::string WriteRefusalCategory::message(int code) const { return words(code); }
// error.message() in a comment
auto text = "error.message() in a literal";
const std::string message = core::error_text(error);
notice.message_text(); reply->message_id; raw.wait_message();
"""

CASES = [
    # name, planted file, its text, the lines expected to fail
    ("error_text and what only looks like a message() call", "src/low/allowed.cpp", ALLOWED, []),
    ("an error code's message, a category's, through a pointer", "src/low/messages.cpp",
     "throw Error(\"refusé : \" + error.message());\n"
     "log->warn(\"{}\", written.error.message());\n"
     "const auto text = std::generic_category().message(errno);\n"
     "return failure->code().message();\n"
     "auto words = category\n    .message(code);\n", [1, 2, 3, 4, 6]),
    ("the program's entry points and wiring", "app/start.cpp", "show(error.message());\n", [1]),
    ("a header's inline function", "src/low/inline.h", "inline std::string why(const E& e) { return e.message(); }\n",
     [1]),
    ("error_text itself reads a category's own words", "src/core/error_text.cpp", "return error.message();\n", []),
    ("another file of core does not", "src/core/other.cpp", "return error.message();\n", [1]),
]

# Left alone: the program's own system failure, what a catch of a system error may do but read what(), the types
# named where nothing is made (a catch, a cast, an alias, a parameter of that name).
SYSTEM_ERRORS_ALLOWED = """throw core::system_failure(error, "impossible d'ouvrir", path);
throw core::SystemFailure(error, "verrou pris");
try { run(); } catch (const std::system_error& failure) { log(core::system_error_text(failure), failure.code()); }
try { run(); } catch (const std::filesystem::filesystem_error& failure) { return failure.code(); }
try { run(); } catch (const std::exception& error) { log(error.what()); }
try { run(); } catch (const core::SystemFailure& failure) { log(failure.what()); }
if (const auto* system = dynamic_cast<const std::system_error*>(&error)) { return system->code(); }
using Failure = std::system_error;
std::error_code opening_error(std::error_code system_error, int kind) { return system_error; }
// throw std::system_error(errno, std::generic_category(), "in a comment");
auto text = "std::system_error(errno) in a literal";
"""

SYSTEM_ERROR_CASES = [
    # name, planted file, its text, the lines expected to fail and their fault's words
    ("what a catch of a system error may do", "src/low/allowed.cpp", SYSTEM_ERRORS_ALLOWED, []),
    ("a system error made: thrown, returned, kept, a function returning one", "src/low/made.cpp",
     "throw std::system_error(errno, std::generic_category(), \"write\");\n"
     "throw std::filesystem::filesystem_error(\"not a folder\", folder, error);\n"
     "return fs::filesystem_error{\"cannot read\", path, error};\n"
     "const std::system_error failure(code, \"x\");\n"
     "std::system_error failure_of(DWORD code, const std::string& what)\n{\n    return {code, what};\n}\n",
     [(1, "made"), (2, "made"), (3, "made"), (4, "made"), (5, "made")]),
    ("the what() of a system error caught as one", "src/low/caught.cpp",
     "try {\n    open();\n} catch (const std::system_error& error) {\n    log(error.what());\n}\n"
     "try { open(); } catch (const fs::filesystem_error& failure) { if (failure.code()) { return failure.what(); } }\n",
     [(4, "caught"), (6, "caught")]),
    ("a what() after the catch's block is another's", "src/low/after.cpp",
     "try { open(); } catch (const std::system_error& error) { return; }\nlog(error.what());\n", []),
    ("the system failure's own files make and read one", "src/core/system_failure.cpp",
     "SystemFailure::SystemFailure(std::error_code code, std::string_view step)\n"
     "    : std::filesystem::filesystem_error(std::string(step), code) { }\n"
     "try { f(); } catch (const std::system_error& e) { return e.what(); }\n", []),
]
FAULT_WORDS = {"made": "MADE", "caught": "CAUGHT_WHAT"}

# Left alone: the overloads given an error code, the questions asked of a status, a listing stepped by
# increment(error), its end, a call caught as a system error where it stands, the program's own and other
# libraries' functions of those names, names of a listing or an entry out of their scope, what comments and
# literals say.
THROWING_ALLOWED = """namespace fs = std::filesystem;
std::error_code error;
fs::create_directories(folder, error);
std::filesystem::last_write_time(entry.path(), error);
const fs::file_status kind = fs::symlink_status(path, error);
const auto status = fs::status(path, error);
if (fs::exists(kind) && fs::is_regular_file(status) && !fs::is_directory(fs::symlink_status(path, error))) { }
void list(const fs::path& folder)
{
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) { }
    }
}
void stamp(const fs::directory_entry& entry, std::error_code& failure) { entry.file_size(failure); }
void walk(std::vector<Row>::iterator it, Row entry) { ++it; it->status(); entry.exists(); }
try { fs::remove_all(folder); } catch (const fs::filesystem_error& failure) { log(core::system_error_text(failure)); }
store.remove(key); std::remove(first, last, value); settings::exists(path); other::fs::remove(path);
// fs::create_directories(folder) in a comment
auto text = "std::filesystem::exists(path) in a literal";
"""

THROWING_CASES = [
    # name, planted file, its text, the lines expected to fail
    ("the overloads given an error code, a status, a listing stepped with one", "src/low/allowed.cpp",
     THROWING_ALLOWED, []),
    ("an operation without an error code, by the namespace's name or an alias", "src/low/operations.cpp",
     "namespace fs = std::filesystem;\nstd::error_code error;\n"
     "std::filesystem::create_directories(folder);\n"
     "const auto when = fs::last_write_time(path);\n"
     "if (fs::exists(path) || fs::is_directory(fs::absolute(path, error))) { }\n"
     "fs::rename(from, to, options);\n"
     "const auto root = ::std::filesystem::temp_directory_path();\n", [3, 4, 5, 6, 7]),
    ("a listing opened or stepped without one, an entry asked without one", "src/low/listing.cpp",
     "namespace fs = std::filesystem;\nstd::error_code error;\n"
     "for (const auto& entry : fs::directory_iterator(folder, error)) {\n"
     "    if (entry.is_regular_file()) { }\n}\n"
     "fs::recursive_directory_iterator walk(folder);\n"
     "for (auto it = fs::directory_iterator(folder, error); it != fs::directory_iterator(); ++it) {\n"
     "    it->last_write_time(); (*it).file_size();\n}\n"
     "const fs::directory_entry named(path);\n"
     "void size_of(const fs::directory_entry& entry) { entry.file_size(); }\n", [3, 4, 6, 7, 8, 10, 11]),
    ("caught where it stands only as a system error, and not thrown on", "src/low/caught.cpp",
     "namespace fs = std::filesystem;\n"
     "try { fs::remove(path); } catch (const std::exception& error) { log(error.what()); }\n"
     "try { fs::remove(path); } catch (const std::system_error&) { cleanup(); throw; }\n"
     "try { fs::remove(path); } catch (const std::invalid_argument&) { } catch (const std::system_error&) { }\n",
     [2, 3]),
    ("a header's inline function", "app/inline.h",
     "inline bool there(const std::filesystem::path& p) { return std::filesystem::exists(p); }\n", [1]),
]


def plant(root, path, text):
    (root / path).parent.mkdir(parents=True, exist_ok=True)
    (root / path).write_text(text, encoding="utf-8")
    (root / "src").mkdir(exist_ok=True)
    (root / "app").mkdir(exist_ok=True)


class CheckErrorTexts(unittest.TestCase):
    def assert_faults_at_their_lines(self, cases, *words):
        """Each case's faults are at its lines, in its file, each saying `words`."""
        for name, path, text, lines in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                plant(root, path, text)
                faults = check_error_texts.check(root)
                self.assertEqual([fault.split(":")[1] for fault in faults], [str(line) for line in lines], faults)
                for fault in faults:
                    self.assertIn(path, fault)
                    for word in words:
                        self.assertIn(word, fault)

    def test_cases(self):
        self.assert_faults_at_their_lines(CASES, check_error_texts.INSTEAD)

    def test_system_errors(self):
        for name, path, text, lines in SYSTEM_ERROR_CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                plant(root, path, text)
                with unittest.mock.patch.object(check_error_texts, "WAITING", ()):
                    faults = check_error_texts.check(root)
                self.assertEqual([fault.split(":")[1] for fault in faults], [str(line) for line, _ in lines], faults)
                for fault, (_, kind) in zip(faults, lines):
                    self.assertIn(getattr(check_error_texts, FAULT_WORDS[kind]), fault)

    def test_throwing_filesystem_calls(self):
        self.assert_faults_at_their_lines(THROWING_CASES, check_error_texts.THROWING,
                                          check_error_texts.INSTEAD_THROWING)

    def test_a_waiting_fault_is_let_through_until_it_is_mended(self):
        waiting = (("src/low/owned.cpp", check_error_texts.MADE),)
        made = "throw std::system_error(errno, std::generic_category(), \"write\");\n"
        for name, text, expected in [
            ("the fault waiting", made, []),
            ("a fault of another kind in that file", "try { f(); } catch (const std::system_error& e) { e.what(); }\n",
             ["src/low/owned.cpp:1:", "src/low/owned.cpp: waits no more"]),
            ("mended", "throw core::system_failure(error, \"impossible d'écrire dans\", path);\n",
             ["src/low/owned.cpp: waits no more"]),
        ]:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                plant(root, "src/low/owned.cpp", text)
                with unittest.mock.patch.object(check_error_texts, "WAITING", waiting):
                    faults = check_error_texts.check(root)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, start in zip(faults, expected):
                    self.assertTrue(fault.startswith(start), fault)

    def test_files_outside_src_and_app_are_not_read(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            plant(root, "tests/low/a_test.cpp", "EXPECT_TRUE(ok) << error.message();\n")
            self.assertEqual(check_error_texts.check(root), [])


if __name__ == "__main__":
    unittest.main()
