#!/usr/bin/env python3
"""The JSON parse check on small trees: each case plants files and a listing and expects exactly its faults."""

import importlib.util
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check_json_parses.py"
spec = importlib.util.spec_from_file_location("check_json_parses", SCRIPT)
check_json_parses = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_json_parses)

FILES = {
    "src/core/json_read.cpp": "    return Json::parse(text);\n",
    "src/low/copy.cpp": "auto copy = nlohmann::json::parse(value.dump());\n// parse(body) in a comment\n"
                        'log("parse(body)");\n',
}
LISTING = "src/low/copy.cpp nlohmann::json::parse(value.dump())\n"

CASES = [
    # name, files added or replaced, listing, expected faults (each a text the fault holds)
    ("only the guarded reader and a listed re-parse", {}, LISTING, []),
    ("a server answer parsed directly",
     {"app/answer.cpp": "auto answer = nlohmann::json::parse(response.body, nullptr, false);\n"}, LISTING,
     ["app/answer.cpp:1: auto answer = nlohmann::json::parse(response.body, nullptr, false);"]),
    ("a file read through another of nlohmann's readers",
     {"src/low/read.cpp": "if (nlohmann::ordered_json::accept(text)) {}\nauto v = json::from_cbor(bytes);\n"},
     LISTING, ["src/low/read.cpp:1:", "src/low/read.cpp:2:"]),
    ("a stream read into a value, beside shifts and template closers",
     {"src/low/stream.cpp": "    in >> value;\nwhile (file >> config) {}\nif (!(in >> a >> b)) {}\n"
                            "operator>>(in, value);\nauto high = value >> 4;\nauto low = HEX[(value >> shift) & 0xF];\n"
                            "std::vector<std::pair<int, int>> rows;\nreturn clamp(sum >> BITS, 0, 255);\n"
                            "out.push_back(HEX[(value >> shift) & 0xF]);\n"}, LISTING,
     ["src/low/stream.cpp:1:", "src/low/stream.cpp:2:", "src/low/stream.cpp:3:", "src/low/stream.cpp:4:"]),
    ("a stream read wherever it stands in an expression, beside shifts in the same places",
     {"src/low/forms.cpp": "std::istringstream(text) >> j;\nstd::istringstream{text} >> j;\n(in >> j).good();\n"
                           "return static_cast<bool>(in >> j);\nif (in >> j && ok) {}\nok = ok && (in >> j);\n"
                           "return (in >> j) ? 1 : 0;\nconst bool read = bool(in >> j);\n"
                           "auto n = static_cast<int>(value >> 4);\nauto low = value >> shift;\n"
                           "const auto h = (hash >> 32) ^ hash;\nreturn (value >> 4);\n"
                           "std::function<void(int)>> handlers;\nstd::map<std::string, std::vector<json>> m;\n"
                           "auto s = \"in >> j\"; // (in >> j).good()\n"}, LISTING,
     [f"src/low/forms.cpp:{line}:" for line in range(1, 9)]),
    ("a read into a name declared as a stream or a JSON value, in the file, its header or through an alias",
     {"src/low/reader.h": "class Reader {\n    std::istream& in_;\n    nlohmann::json value_;\n};\n",
      "src/low/reader.cpp": "auto v = in >> value_;\nauto w = in_ >> other;\nauto x = in >> other;\n",
      "src/low/alias.h": "using Settings = nlohmann::ordered_json;\n",
      "src/low/settings.cpp": "Settings cfg;\nauto v = source >> cfg;\nauto s = std::istringstream(text);\n"
                              "auto r = s >> k;\n"}, LISTING,
     ["src/low/reader.cpp:1:", "src/low/reader.cpp:2:", "src/low/settings.cpp:2:", "src/low/settings.cpp:4:"]),
    ("a call unlisted", {}, "", ["src/low/copy.cpp:1:"]),
    ("a listed call no file holds", {}, LISTING + "src/low/gone.cpp nlohmann::json::parse(x.dump())\n",
     ["src/low/gone.cpp nlohmann::json::parse(x.dump()) is held by no file"]),
]


class CheckJsonParses(unittest.TestCase):
    def test_cases(self):
        for name, changes, listing, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                for path, text in {**FILES, **changes}.items():
                    (root / path).parent.mkdir(parents=True, exist_ok=True)
                    (root / path).write_text(text, encoding="utf-8")
                (root / "app").mkdir(exist_ok=True)
                (root / "cmake").mkdir()
                (root / "cmake" / "json_reparses.txt").write_text(listing, encoding="utf-8")
                faults = check_json_parses.check(root)
                self.assertEqual(len(faults), len(expected), faults)
                for text in expected:
                    self.assertTrue(any(text in fault for fault in faults), (text, faults))


if __name__ == "__main__":
    unittest.main()
