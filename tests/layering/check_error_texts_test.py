#!/usr/bin/env python3
"""The error text check on small trees: each case plants one file and expects exactly its faults."""

import importlib.util
import tempfile
import unittest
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


def plant(root, path, text):
    (root / path).parent.mkdir(parents=True, exist_ok=True)
    (root / path).write_text(text, encoding="utf-8")
    (root / "src").mkdir(exist_ok=True)
    (root / "app").mkdir(exist_ok=True)


class CheckErrorTexts(unittest.TestCase):
    def test_cases(self):
        for name, path, text, lines in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                plant(root, path, text)
                faults = check_error_texts.check(root)
                self.assertEqual([fault.split(":")[1] for fault in faults], [str(line) for line in lines], faults)
                for fault in faults:
                    self.assertIn(path, fault)
                    self.assertIn(check_error_texts.INSTEAD, fault)

    def test_files_outside_src_and_app_are_not_read(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            plant(root, "tests/low/a_test.cpp", "EXPECT_TRUE(ok) << error.message();\n")
            self.assertEqual(check_error_texts.check(root), [])


if __name__ == "__main__":
    unittest.main()
