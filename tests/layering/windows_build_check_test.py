#!/usr/bin/env python3
"""The checks of the two programs on Windows on planted faults: the exceptions' list and the comparison of names,
and the Windows compile of a small planted build (skipped without the cross compiler)."""

import importlib.util
import json
import shutil
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "windows_build_check.py"
spec = importlib.util.spec_from_file_location("windows_build_check", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

README = """# Windows

## Defined only with a Windows Qt

- `velmora::platform::QuitRequestWatcher`: a Qt object
- `velmora::platform::make_facilities`: the screen as Qt images

## Verified only on a real Windows workstation

- `velmora::platform::not_an_exception`: another section
"""


class Exceptions(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as folder:
            readme = Path(folder) / "README.md"
            readme.write_text(README, encoding="utf-8")
            exceptions = check.read_exceptions(readme)
        self.assertEqual(sorted(exceptions), ["velmora::platform::QuitRequestWatcher",
                                              "velmora::platform::make_facilities"])
        watcher = "velmora::platform::QuitRequestWatcher::~QuitRequestWatcher()"
        facilities = "velmora::platform::make_facilities()"
        steps = "velmora::core::system_write_steps()"
        cases = [
            # name, needed, defined on Windows, expected (unexcused, used, unused)
            ("all excused or defined", {watcher, facilities, steps}, {steps}, ([], sorted(exceptions), [])),
            ("a call without a Windows body", {watcher, facilities, steps}, set(), ([steps], sorted(exceptions), [])),
            ("an exception needed no more", {watcher, steps}, {steps},
             ([], ["velmora::platform::QuitRequestWatcher"], ["velmora::platform::make_facilities"])),
            ("a name that only starts like an exception", {"velmora::platform::make_facilities_more()"}, set(),
             (["velmora::platform::make_facilities_more()"], [], sorted(exceptions))),
        ]
        for name, needed, windows, expected in cases:
            with self.subTest(name):
                self.assertEqual(check.missing_definitions(needed, windows, exceptions), expected)

    def test_names_of_both_systems_compare_alike(self):
        host = "f(unsigned long, long, std::chrono::duration<long, std::ratio<1l, 1000l> >)"
        windows = "f(unsigned long long, long long, std::chrono::duration<long long, std::ratio<1ll, 1000ll> >)"
        self.assertEqual(check.normalised(windows), host)
        self.assertEqual(check.normalised(host), host)


@unittest.skipIf(shutil.which(check.CROSS_COMPILER) is None, "no cross compiler")
class SourcesCompile(unittest.TestCase):
    def test_a_windows_macro_name_and_a_posix_call_fail_and_the_system_forms_are_left_out(self):
        cases = [
            ("clean", "int twice(int value) { return 2 * value; }\n", 0),
            ("a name windows.h takes", "int twice(int near) { return 2 * near; }\n", 1),
            ("a POSIX call", "#include <ctime>\nvoid f(std::time_t t, std::tm& m) { localtime_r(&t, &m); }\n", 1),
        ]
        for name, text, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                build = root / "build"
                unity = build / "src/unity/velmora_core"
                unity.mkdir(parents=True)
                (root / "src/core").mkdir(parents=True)
                (root / "src/platform/win32").mkdir(parents=True)
                (root / "src/core/values.cpp").write_text(text, encoding="utf-8")
                (root / "src/core/posix_clock.cpp").write_text("#include <unistd.h>\nint x = ::getpid();\n")
                (unity / "unity_0.cxx").write_text('#include "../../../../src/core/values.cpp"\n')
                (unity / "unity_1.cxx").write_text('#include "../../../../src/core/posix_clock.cpp"\n')
                commands = [{"directory": str(build), "file": str(unity / f"unity_{index}.cxx"),
                             "command": f"c++ -std=c++20 -o src/CMakeFiles/{target}.dir/unity_{index}.cxx.o "
                                        f"-c {unity}/unity_{index}.cxx"}
                            for index, target in [(0, "velmora_core"), (1, "velmora_core"), (0, "velmora_platform")]]
                (build / "compile_commands.json").write_text(json.dumps(commands))
                (build / "windows_build.json").write_text(json.dumps({
                    "source_dir": str(root), "programs": ["velmora_wp"],
                    "targets": ["velmora_core", "velmora_platform"], "system_forms": ["src/core/posix_"]}))
                self.assertEqual(check.check_sources(build), expected)


if __name__ == "__main__":
    unittest.main()
