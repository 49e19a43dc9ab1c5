#!/usr/bin/env python3
"""The checks of the two programs on Windows on planted faults: the exceptions' list and the comparison of names,
the refused POSIX forms, and the Windows compile of a small planted build (skipped without the cross compiler)."""

import importlib.util
import json
import shutil
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "windows_build_check.py"
spec = importlib.util.spec_from_file_location("windows_build_check", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

README = """# Windows

## Defined only with a Windows Qt

- `velmora::platform::QuitRequestWatcher::QuitRequestWatcher`: a Qt object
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
        self.assertEqual(sorted(exceptions), ["velmora::platform::QuitRequestWatcher::QuitRequestWatcher",
                                              "velmora::platform::make_facilities"])
        watcher = "velmora::platform::QuitRequestWatcher::QuitRequestWatcher(std::function<void ()>)"
        destructor = "velmora::platform::QuitRequestWatcher::~QuitRequestWatcher()"
        facilities = "velmora::platform::make_facilities()"
        steps = "velmora::core::system_write_steps()"
        cases = [
            # name, needed, defined on Windows, expected (unexcused, used, unused)
            ("all excused or defined", {watcher, facilities, steps}, {steps}, ([], sorted(exceptions), [])),
            ("a call without a Windows body", {watcher, facilities, steps}, set(), ([steps], sorted(exceptions), [])),
            ("an exception needed no more", {watcher, steps}, {steps},
             ([], ["velmora::platform::QuitRequestWatcher::QuitRequestWatcher"],
              ["velmora::platform::make_facilities"])),
            ("another function of the excepted one's class", {watcher, destructor}, set(),
             ([destructor], ["velmora::platform::QuitRequestWatcher::QuitRequestWatcher"],
              ["velmora::platform::make_facilities"])),
            ("a name that only starts like an exception", {"velmora::platform::make_facilities_more()"}, set(),
             (["velmora::platform::make_facilities_more()"], [], sorted(exceptions))),
        ]
        for name, needed, windows, expected in cases:
            with self.subTest(name):
                self.assertEqual(check.missing_definitions(needed, windows, exceptions), expected)

    def test_a_class_or_a_namespace_excuses_nothing(self):
        missing = {"velmora::platform::QuitRequestWatcher::~QuitRequestWatcher()",
                   "velmora::platform::make_facilities()"}
        for entry in ["velmora::platform::QuitRequestWatcher", "velmora::platform", "velmora"]:
            with self.subTest(entry):
                self.assertEqual(check.missing_definitions(missing, set(), {entry: "any reason"}),
                                 (sorted(missing), [], [entry]))

    def test_names_of_both_systems_compare_alike(self):
        host = "f(unsigned long, long, std::chrono::duration<long, std::ratio<1l, 1000l> >)"
        windows = "f(unsigned long long, long long, std::chrono::duration<long long, std::ratio<1ll, 1000ll> >)"
        self.assertEqual(check.normalised(windows), host)
        self.assertEqual(check.normalised(host), host)


class PosixOnlyForms(unittest.TestCase):
    def test_the_listed_forms_are_found_in_code_only(self):
        forms = check.read_posix_only(ROOT / check.POSIX_ONLY_LISTING)
        cases = [
            # name, source text, the listed names it uses
            ("a POSIX header", "#include <unistd.h>\n#include <dirent.h>\n", ["unistd.h", "dirent.h"]),
            ("the process id", "int f() { return ::getpid(); }\n", ["getpid"]),
            ("a timed sleep", "void f() { usleep(100); sleep(1); }\n", ["usleep", "sleep"]),
            ("the C runtime's file calls", "bool f() { return access(p, 0) == 0 && unlink(p) == 0; }\n",
             ["access", "unlink"]),
            ("a listing", "DIR* folder = opendir(p);\ndirent* entry = readdir(folder);\n", ["opendir", "readdir"]),
            ("a descriptor opened and closed", "int fd = ::open(p, 0);\n::close(fd);\n", ["open", "close"]),
            ("threads of their own", "pthread_sigmask(SIG_BLOCK, &set, nullptr);\npthread_t thread;\n",
             ["pthread_", "pthread_"]),
            ("link checks that follow links there",
             "fs::is_directory(fs::symlink_status(p, e));\nentry->symlink_status(e);\nfs::is_symlink(p);\n",
             ["symlink_status", "symlink_status", "is_symlink"]),
            ("members and other scopes of the same names",
             "window.close();\nclose();\nfile->open(p);\nRegularFileReader::open(p);\nvoid Log::open()\n"
             "reader.access(p);\nstd::vector<int>::close(x);\n", []),
            ("comments and literals", "// unlink(p) and ::getpid()\nf(\"usleep(1)\", 'a'); /* opendir(p) */\n", []),
            ("a name that only starts like one", "int getpid_of(int x);\nvoid sleeper(int);\n", []),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual([used for _, used, _ in check.posix_only_uses(text, forms)], expected)

    def test_a_listing_line_without_its_reason_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            listing = Path(folder) / "listing.txt"
            listing.write_text("# a comment\ncall getpid\n", encoding="utf-8")
            with self.assertRaises(SystemExit):
                check.read_posix_only(listing)


@unittest.skipIf(shutil.which(check.CROSS_COMPILER) is None, "no cross compiler")
class SourcesCompile(unittest.TestCase):
    def test_a_windows_macro_name_and_a_posix_call_fail_and_the_system_forms_are_left_out(self):
        cases = [
            ("clean", "int twice(int value) { return 2 * value; }\n", 0),
            ("a name windows.h takes", "int twice(int near) { return 2 * near; }\n", 1),
            # Hidden by WIN32_LEAN_AND_MEAN from windows.h, seen by the sources on Windows through the Windows side.
            ("a name winspool.h takes", "int ports(int PRINTER_ENUM_LOCAL) { return PRINTER_ENUM_LOCAL; }\n", 1),
            ("a name shellapi.h takes", "int bar(int ABM_NEW) { return ABM_NEW; }\n", 1),
            ("a name wincrypt.h takes", "int provider(int PROV_RSA_FULL) { return PROV_RSA_FULL; }\n", 1),
            ("a POSIX call", "#include <ctime>\nvoid f(std::time_t t, std::tm& m) { localtime_r(&t, &m); }\n", 1),
            # mingw compiles these: the listing refuses them.
            ("a POSIX call mingw accepts", "#include <unistd.h>\nint id() { return ::getpid(); }\n", 1),
            ("a link check that follows links there",
             "#include <filesystem>\nbool link(const std::filesystem::path& p) { return std::filesystem::is_symlink(p); }\n",
             1),
        ]
        for name, text, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                build = root / "build"
                unity = build / "src/unity/velmora_core"
                unity.mkdir(parents=True)
                (root / "src/core").mkdir(parents=True)
                (root / "src/platform/win32").mkdir(parents=True)
                (root / "cmake").mkdir()
                shutil.copy(ROOT / check.POSIX_ONLY_LISTING, root / check.POSIX_ONLY_LISTING)
                (root / "src/platform/win32/win32_spooler.cpp").write_text(
                    "#include <windows.h>\n#include <winspool.h>\n#include <io.h>\n")
                (root / "src/platform/win32/win32_shell.cpp").write_text(
                    "#include <windows.h>\n#include <shellapi.h>\n#include <wincrypt.h>\n")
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
