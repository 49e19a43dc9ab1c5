#!/usr/bin/env python3
"""The checks of the two programs on Windows on planted faults: the exceptions' list and the comparison of names,
the refused POSIX forms, and the Windows compile of a small planted build (skipped without the cross compiler)."""

import contextlib
import importlib.util
import io
import json
import re
import shutil
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "windows_build_check.py"
spec = importlib.util.spec_from_file_location("windows_build_check", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)
header_spec = importlib.util.spec_from_file_location("windows_build_check_path_header", check.PATH_HEADER)
path_header = importlib.util.module_from_spec(header_spec)
header_spec.loader.exec_module(path_header)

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
        forms, _ = check.read_posix_only(ROOT / check.POSIX_ONLY_LISTING)
        cases = [
            # name, source text, the listed names it uses
            ("a POSIX header", "#include <unistd.h>\n#include <dirent.h>\n", ["unistd.h", "dirent.h"]),
            ("the process id", "int f() { return ::getpid(); }\n", ["getpid"]),
            ("a timed sleep", "void f() { usleep(100); sleep(1); nanosleep(&t, nullptr); }\n",
             ["usleep", "sleep", "nanosleep"]),
            ("the C runtime's file calls", "bool f() { return access(p, 0) == 0 && unlink(p) == 0; }\n",
             ["access", "unlink"]),
            ("a listing", "DIR* folder = opendir(p);\ndirent* entry = readdir(folder);\n", ["opendir", "readdir"]),
            ("a descriptor opened and closed, bare or global",
             "int fd = ::open(p, 0);\n::close(fd);\nif (open(p, O_RDONLY) < 0) {}\nreturn close(fd);\n",
             ["open", "close", "open", "close"]),
            ("a narrow name opened or looked at", "::stat(p.string().c_str(), &info);\n"
             "std::FILE* f = std::fopen(p.string().c_str(), \"rb\");\n", ["stat", "string", "fopen", "string"]),
            ("the ANSI environment", "const char* home = std::getenv(name.c_str());\nauto v = getenv(\"X\");\n",
             ["getenv", "getenv"]),
            ("threads of their own", "pthread_sigmask(SIG_BLOCK, &set, nullptr);\npthread_t thread;\n",
             ["pthread_", "pthread_"]),
            ("link checks that follow links there",
             "fs::is_directory(fs::symlink_status(p, e));\nentry->symlink_status(e);\nfs::is_symlink(p);\n"
             "auto to = std::filesystem::read_symlink(p);\nif (s.type() == fs::file_type::symlink) {}\n",
             ["symlink_status", "symlink_status", "is_symlink", "read_symlink", "file_type::symlink"]),
            ("a path as narrow text", "a = p.string();\nb = p->u8string();\nc = p.generic_string();\n"
             "d = entry.path().filename().generic_u8string();\n",
             ["string", "u8string", "generic_string", "generic_u8string"]),
            ("a path made from narrow text", "auto a = std::filesystem::path(text);\n"
             "std::filesystem::path b(name + \".pdf\");\nfs::path c{value};\nreturn fs::path(*found) / x;\n",
             ["filesystem::path", "filesystem::path", "fs::path", "fs::path"]),
            ("members and other scopes of the same names",
             "window.close();\nclose();\nfile->open(p);\nRegularFileReader::open(p);\nvoid Log::open()\n"
             "reader.access(p);\nstd::vector<int>::close(x);\njson card = stat();\nrarazuvuv::stat();\n", []),
            ("declarations of the same names", "static QFont open_font(int px);\nvoid close(int code);\n"
             "static std::optional<RegularFileReader> open(const std::filesystem::path& path);\n"
             "nlohmann::json stat();\n", []),
            ("paths made from literals or nothing, and functions that return one",
             "fs::path a(\"C:/\");\nstd::filesystem::path b{};\nauto c = std::filesystem::path(L\"x\");\n"
             "std::filesystem::path folder(const Inputs& in);\nstd::function<std::filesystem::path(const Data& d)> g;\n"
             "using F = std::filesystem::path (*)(const Inputs&);\n"
             "std::filesystem::path h(std::string_view /*key*/, const Paths& paths);\n"
             "std::filesystem::path i(std::string_view key);\n", []),
            ("text of other types", "auto s = stream.str();\nauto u = url.toString();\nauto w = p.wstring();\n", []),
            ("comments and literals", "// unlink(p) and ::getpid()\nf(\"usleep(1)\", 'a'); /* opendir(p) */\n", []),
            ("a name that only starts like one", "int getpid_of(int x);\nvoid sleeper(int);\nx.stringify();\n", []),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual([used for _, used, _ in check.posix_only_uses(text, forms)], expected)

    def test_a_listing_line_without_its_reason_is_refused(self):
        for listing_text in ["# a comment\ncall getpid\n", "call getpid a reason\nexcept src/a.cpp:getpid\n",
                             "call getpid a reason\nexcept src/a.cpp:sleep no such form listed\n"]:
            with self.subTest(listing_text), tempfile.TemporaryDirectory() as folder:
                listing = Path(folder) / "listing.txt"
                listing.write_text(listing_text, encoding="utf-8")
                with self.assertRaises(SystemExit):
                    check.read_posix_only(listing)

    def test_an_exception_lets_one_file_use_one_form(self):
        with tempfile.TemporaryDirectory() as folder, contextlib.redirect_stdout(io.StringIO()) as out:
            root = Path(folder)
            (root / "cmake").mkdir()
            (root / "src/core").mkdir(parents=True)
            (root / check.POSIX_ONLY_LISTING).write_text(
                "member string the conversion\ncall getpid another\nexcept src/core/conv.cpp:string its own\n")
            (root / "src/core/conv.cpp").write_text("a = p.string();\nb = getpid();\n")
            (root / "src/core/other.cpp").write_text("a = p.string();\n")
            faults = check.check_posix_only([root / "src/core/conv.cpp", root / "src/core/other.cpp"], root)
        self.assertEqual(faults, 2)
        self.assertEqual([line.split(" ", 1)[0] for line in out.getvalue().splitlines()],
                         ["src/core/conv.cpp:2:", "src/core/other.cpp:1:"])


def plant_build(root, sources, system_forms=("src/core/posix_",)):
    """A build of velmora_core (each of `sources`, {path from the checkout: text}, a .cpp in a unity batch of its
    own, a .h only written) and of velmora_platform, in `root`, with the Windows side and the listing."""
    build = root / "build"
    unity = build / "src/unity/velmora_core"
    unity.mkdir(parents=True)
    (root / "src/platform/win32").mkdir(parents=True)
    (root / "cmake").mkdir()
    shutil.copy(ROOT / check.POSIX_ONLY_LISTING, root / check.POSIX_ONLY_LISTING)
    (root / "src/platform/win32/win32_spooler.cpp").write_text(
        "#include <windows.h>\n#include <winspool.h>\n#include <io.h>\n")
    (root / "src/platform/win32/win32_shell.cpp").write_text(
        "#include <windows.h>\n#include <shellapi.h>\n#include <wincrypt.h>\n")
    commands = []
    batches = 0
    for relative, text in sources.items():
        (root / relative).parent.mkdir(parents=True, exist_ok=True)
        (root / relative).write_text(text, encoding="utf-8")
        if not relative.endswith(".cpp"):
            continue
        batch = unity / f"unity_{batches}.cxx"
        batch.write_text(f'#include "../../../../{relative}"\n')
        for target in ["velmora_core"] + ["velmora_platform"] * (batches == 0):
            commands.append({"directory": str(build), "file": str(batch),
                             "command": f"c++ -std=c++20 -I{root}/src -o src/CMakeFiles/{target}.dir/{batch.name}.o "
                                        f"-c {batch}"})
        batches += 1
    (build / "compile_commands.json").write_text(json.dumps(commands))
    (build / "windows_build.json").write_text(json.dumps({
        "source_dir": str(root), "programs": ["velmora_wp"], "targets": ["velmora_core", "velmora_platform"],
        "system_forms": list(system_forms)}))
    return build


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
                build = plant_build(Path(folder), {"src/core/values.cpp": text, "src/core/posix_clock.cpp":
                                                   "#include <unistd.h>\nint x = ::getpid();\n"})
                with contextlib.redirect_stdout(io.StringIO()):
                    self.assertEqual(check.check_sources(build), expected)

    def test_each_refused_form_planted_in_a_source_or_a_header_it_includes_is_refused(self):
        # Each compiles for Windows: only the listing refuses it.
        cases = [
            # name, planted file, its text, (line, listed name) refused there
            ("a link check in an inline function of a header", "src/core/links.h",
             "#pragma once\n#include <filesystem>\n"
             "inline bool is_link(const std::filesystem::path& p) { return std::filesystem::is_symlink(p); }\n",
             [(3, "is_symlink")]),
            ("a link read", "src/core/link_target.cpp",
             "#include <filesystem>\n"
             "std::filesystem::path target(const std::filesystem::path& p) { return std::filesystem::read_symlink(p); }\n",
             [(2, "read_symlink")]),
            ("a link told by its status", "src/core/link_status.cpp",
             "#include <filesystem>\n"
             "bool linked(std::filesystem::file_status s) { return s.type() == std::filesystem::file_type::symlink; }\n",
             [(2, "file_type::symlink")]),
            ("a path read from the ANSI environment", "src/core/home.cpp",
             "#include <cstdlib>\n#include <filesystem>\n"
             "std::string home() { const char* v = std::getenv(\"APPDATA\"); return v ? v : \"\"; }\n",
             [(3, "getenv")]),
            ("stat on a narrow name", "src/core/there.cpp",
             "#include <sys/stat.h>\n#include <filesystem>\n"
             "bool there(const std::filesystem::path& p) { struct stat s; return ::stat(p.string().c_str(), &s) == 0; }\n",
             [(3, "stat"), (3, "string")]),
            ("fopen on a narrow name", "src/core/opens.cpp",
             "#include <cstdio>\n#include <filesystem>\n"
             "std::FILE* opens(const std::filesystem::path& p) { return std::fopen(p.string().c_str(), \"rb\"); }\n",
             [(3, "fopen"), (3, "string")]),
            ("a bare open and close", "src/core/descriptor.cpp",
             "#include <fcntl.h>\n#include <io.h>\n"
             "int opened(const char* p) { const int fd = open(p, O_RDONLY); close(fd); return fd; }\n",
             [(3, "open"), (3, "close")]),
            ("a timed sleep", "src/core/pause.cpp",
             "#include <ctime>\nvoid pause_a_bit() { timespec t{0, 1000}; nanosleep(&t, nullptr); }\n",
             [(2, "nanosleep")]),
            ("a path as narrow text", "src/core/path_text.cpp",
             "#include <filesystem>\n#include <string>\n"
             "std::string a(const std::filesystem::path& p) { return p.string(); }\n"
             "auto b(const std::filesystem::path& p) { return p.u8string(); }\n"
             "std::string c(const std::filesystem::path& p) { return p.generic_string(); }\n",
             [(3, "string"), (4, "u8string"), (5, "generic_string")]),
            ("a path made from narrow text", "src/core/text_path.cpp",
             "#include <filesystem>\n#include <string>\n"
             "std::filesystem::path d(const std::wstring& text) { return std::filesystem::path(text); }\n",
             [(3, "filesystem::path")]),
        ]
        sources = {file: text for _, file, text, _ in cases}
        sources["src/core/links_user.cpp"] = ('#include "core/links.h"\n'
                                              "bool used(const std::filesystem::path& p) { return is_link(p); }\n")
        with tempfile.TemporaryDirectory() as folder:
            build = plant_build(Path(folder), sources)
            with contextlib.redirect_stdout(io.StringIO()) as out:
                status = check.check_sources(build)
        printed = out.getvalue()
        self.assertEqual(status, 1)
        self.assertIn(", 0 failing for Windows,", printed)
        refused = {tuple(line.split(": ")[:2]) for line in printed.splitlines() if ": not for Windows (" in line}
        expected = {(f"{file}:{number}", name) for _, file, _, lines in cases for number, name in lines}
        for name, file, _, lines in cases:
            with self.subTest(name):
                for number, form in lines:
                    self.assertIn((f"{file}:{number}", form), refused)
        self.assertEqual(refused, expected)


    def test_narrow_text_made_a_path_is_refused_by_its_type(self):
        # Each line on its own: the narrow ones fail the compile there (the deprecated twins of the rewritten
        # <bits/fs_path.h>), literals, character arrays and wide or UTF-8 text do not.
        lines = [
            ("#include <filesystem>", False),
            ("#include <string>", False),
            ("namespace fs = std::filesystem;", False),
            ("fs::path join(const fs::path& f, const std::string& s) { return f / s; }", True),
            ("fs::path made(std::string_view v) { return fs::path(v); }", True),
            ("fs::path given(const char* c) { fs::path p = c; return p; }", True),
            ("bool there(const std::string& s) { return fs::exists(s); }", True),
            ("void assigned(fs::path& p, const std::string& s) { p = s; }", True),
            ("void assign(fs::path& p, std::string_view v) { p.assign(v); }", True),
            ("void appended(fs::path& p, const char* c) { p /= c; }", True),
            ("void append(fs::path& p, const std::string& s) { p.append(s); }", True),
            ("void added(fs::path& p, char* m) { p += m; }", True),
            ("void concat(fs::path& p, std::string_view v) { p.concat(v); }", True),
            ('fs::path literal(const fs::path& f) { fs::path p = f / "config" / "a.json"; p += ".tmp"; return p; }',
             False),
            ('fs::path array() { const char name[] = "velmora.log"; fs::path p = name; return p; }', False),
            ('fs::path wide(const fs::path& f, const std::wstring& w) { return f / w / u8"\u00e9t\u00e9"; }', False),
            ("fs::path utf8(const std::u8string& u) { return u; }", False),
        ]
        text = "".join(line + "\n" for line, _ in lines)
        expected = {number for number, (_, narrow) in enumerate(lines, 1) if narrow}
        refused = re.compile(r"src/core/narrow\.cpp:(\d+):\d+: error: .* is deprecated: narrow text made a path")
        with tempfile.TemporaryDirectory() as folder:
            build = plant_build(Path(folder), {"src/core/narrow.cpp": text})
            with contextlib.redirect_stdout(io.StringIO()) as out:
                status = check.check_sources(build)
        self.assertEqual(status, 1)
        self.assertEqual({int(number) for number in refused.findall(out.getvalue())}, expected)

        clean = "".join(line + "\n" for line, narrow in lines if not narrow)
        with tempfile.TemporaryDirectory() as folder:
            build = plant_build(Path(folder), {"src/core/narrow.cpp": clean})
            with contextlib.redirect_stdout(io.StringIO()) as out:
                self.assertEqual(check.check_sources(build), 0, out.getvalue())


class PathHeader(unittest.TestCase):
    def test_a_header_without_one_of_the_templates_is_refused(self):
        if shutil.which(check.CROSS_COMPILER) is None:
            self.skipTest("no cross compiler")
        text = path_header.installed_header(check.CROSS_COMPILER).read_text(encoding="utf-8")
        self.assertEqual(path_header.rewritten(text).count("[[deprecated(\"narrow text made a path"), 7)
        for name, changed in [("the constructor", text.replace("path(_Source const& __source, format", "path(", 1)),
                              ("concat", text.replace("concat(_Source const& __x)", "concat(_Source __x)", 1))]:
            with self.subTest(name), self.assertRaises(SystemExit):
                path_header.rewritten(changed)


if __name__ == "__main__":
    unittest.main()
