#!/usr/bin/env python3
"""The include check on small trees: each case plants files and declarations and expects exactly its faults."""

import importlib.util
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check_includes.py"
spec = importlib.util.spec_from_file_location("check_includes", SCRIPT)
check_includes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_includes)


def library(folder, public=(), private=()):
    return {"target": "velmora_" + folder.replace("/", "_"), "folder": folder, "public": list(public),
            "private": list(private)}


# low <- mid <- top, mid's header exposes low; the package mid/ui sits on mid.
LAYERS = [library("low"), library("mid", public=["velmora_low"]), library("mid/ui", public=["velmora_mid"]),
          library("top", private=["velmora_mid"])]
FILES = {
    "src/low/low.h": "#pragma once\n#include <string>\n",
    "src/low/low.cpp": '#include "low/low.h"\n#include "low_local.h"\n',
    "src/low/low_local.h": "#pragma once\n",
    "src/mid/mid.h": '#pragma once\n#include "low/low.h"\n',
    "src/mid/ui/panel.h": '#pragma once\n#include "mid/mid.h"\n',
    "src/top/top.h": "#pragma once\n",
    "src/top/top.cpp": '#include "top/top.h"\n#include "mid/mid.h"\n',
}

CASES = [
    # name, libraries, files added or replaced, exceptions, expected faults (each a text the fault holds)
    ("clean tree", LAYERS, {}, "", []),
    ("upward include", LAYERS, {"src/low/low.cpp": '#include "top/top.h"\n'}, "",
     ["src/low/low.cpp:1: top/top.h: velmora_low does not declare velmora_top"]),
    ("a package's logic reaching its widgets", LAYERS, {"src/mid/mid.cpp": '#include "mid/ui/panel.h"\n'}, "",
     ["src/mid/mid.cpp:1: mid/ui/panel.h: velmora_mid does not declare velmora_mid_ui"]),
    ("a dependency reached only through another", LAYERS, {"src/top/top.cpp": '#include "low/low.h"\n'}, "",
     ["top/top.cpp:1: low/low.h: velmora_top does not declare velmora_low"]),
    ("a header exposing a private dependency",
     [library("low"), library("mid", private=["velmora_low"]), library("mid/ui", public=["velmora_mid"]),
      library("top", private=["velmora_mid"])], {}, "",
     ["src/mid/mid.h:2: low/low.h: a header of velmora_mid includes velmora_low, which it declares PRIVATE"]),
    ("a public dependency no header needs",
     [library("low"), library("mid", public=["velmora_low"]), library("mid/ui", public=["velmora_mid"]),
      library("top", public=["velmora_mid"])], {}, "",
     ["velmora_top declares velmora_mid PUBLIC, but none of its headers includes it"]),
    ("a cycle of declarations",
     [library("low", private=["velmora_top"]), *LAYERS[1:]], {"src/low/low.cpp": '#include "top/top.h"\n'}, "",
     ["make a cycle"]),
    ("an undeclared third-party header", LAYERS, {"src/top/top.cpp": "#include <qpdf/QPDF.hh>\n"}, "",
     ["top/top.cpp:1: qpdf/QPDF.hh: velmora_top does not declare PkgConfig::QPDF"]),
    ("a listed exception", LAYERS, {"src/low/low.cpp": '#include "top/top.h"\n'},
     "# why\nvelmora_low top/top.h    until it moves\n", []),
    ("an exception no file needs", LAYERS, {}, "velmora_low top/top.h    until it moves\n",
     ["velmora_low top/top.h is needed by no file"]),
]


class CheckIncludes(unittest.TestCase):
    def test_cases(self):
        for name, libraries, changes, exceptions, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                for path, text in {**FILES, **changes}.items():
                    (root / path).parent.mkdir(parents=True, exist_ok=True)
                    (root / path).write_text(text, encoding="utf-8")
                (root / "cmake").mkdir()
                (root / "cmake" / "layering_exceptions.txt").write_text(exceptions, encoding="utf-8")
                faults = check_includes.check({"libraries": libraries}, root)
                self.assertEqual(len(faults), len(expected), faults)
                for text in expected:
                    self.assertTrue(any(text in fault for fault in faults), (text, faults))


if __name__ == "__main__":
    unittest.main()
