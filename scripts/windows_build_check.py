#!/usr/bin/env python3
"""The two programs on Windows, checked from this machine's build (a Windows Qt cannot be had here, so the programs
cannot be linked for Windows):

    windows_build_check.py sources <build>
        compiles every source of velmora_wp and velmora_updater_wp for Windows, syntax only, with the cross compiler
        against this machine's headers of Qt, libcurl, spdlog, nlohmann-json and the other libraries the sources
        include, windows.h and every other Windows header that src/platform/win32/ includes seen first (a name
        that a Windows macro takes fails), and fails on any error. The sources are those the build compiles into the
        two programs (<build>/compile_commands.json and the unity batches, for the targets
        <build>/windows_build.json lists), but for this machine's forms of the system's facilities
        (cmake/system_forms.cmake), with src/platform/win32/ in their place. Fails too on a use, in those sources
        but the Windows side and in every header of the checkout they include, of what cmake/posix_only_calls.txt
        lists: POSIX calls and headers that mingw accepts and links to the C runtime's ANSI forms, the link checks
        that follow links there, and a path's narrow text both ways but through core::utf8_of_path and
        core::path_from_utf8. Those forms are read from the text. A path made from narrow text is refused by its
        type, in the same compile: a rewritten copy of the cross compiler's bits/fs_path.h, first on the include
        path (scripts/windows_build_check_path_header.py), makes each such conversion (`path p = text`,
        `folder / text`, `fs::exists(text)`) a deprecated call, an error there.

    windows_build_check.py symbols <build> <build-win>
        fails when a function that the two programs' other objects call is defined in one of this machine's forms
        and not in the cross-built Windows libraries (libvelmora_platform_win32.a, libvelmora_core_win32.a), but for
        the exceptions listed in win32/README.md under "Defined only with a Windows Qt", each one function with its
        reason (a class or a namespace excuses nothing); an exception that no call needs any more fails too.

Ends with 77 (CTest: skipped) without the cross compiler or the cross build.
"""

import concurrent.futures
import importlib.util
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

SKIPPED = 77
CROSS_COMPILER = "x86_64-w64-mingw32-g++-posix"
CROSS_NM = "x86_64-w64-mingw32-nm"
WINDOWS_DEFINES = ["-DUNICODE", "-D_UNICODE", "-DNOMINMAX", "-DWIN32_LEAN_AND_MEAN", "-D_WIN32_WINNT=0x0A00"]
# This machine's library headers that sit in /usr/include itself, seen by the cross compiler through a folder of
# links (the whole of /usr/include would hide the cross compiler's own C library).
HOST_HEADERS = ["nlohmann", "spdlog", "fmt", "curl", "unicode", "qpdf", "openssl", "boost", "sqlite3.h",
                "sqlite3ext.h", "qrencode.h"]
HOST_ARCH_HEADERS = ["openssl", "curl"]
# The C runtime's headers that the Windows side includes: not Windows' own, so not seen first by the programs.
C_RUNTIME_HEADERS = {"io.h", "fcntl.h", "time.h", "share.h", "stdio.h", "stdlib.h", "string.h", "errno.h"}
WINDOWS_INCLUDE = re.compile(r"^\s*#\s*include\s*<([A-Za-z0-9_]+\.h)>", re.MULTILINE)
POSIX_ONLY_LISTING = "cmake/posix_only_calls.txt"
STRING_LITERAL = re.compile(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'')
EXCEPTIONS_HEADING = "## Defined only with a Windows Qt"
EXCEPTION_LINE = re.compile(r"^- `([^`]+)`(.*)$")
PATH_HEADER = Path(__file__).resolve().with_name("windows_build_check_path_header.py")


def load_build(build):
    info = json.loads((build / "windows_build.json").read_text())
    commands = json.loads((build / "compile_commands.json").read_text())
    return info, commands


def command_arguments(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def object_of(arguments):
    return arguments[arguments.index("-o") + 1]


def target_of(object_path, targets):
    for target in targets:
        if f"CMakeFiles/{target}.dir/" in object_path:
            return target
    return None


def members_of(entry):
    """The source files an entry of compile_commands.json compiles: a unity batch's, or its own."""
    source = Path(entry["file"])
    if not source.is_absolute():
        source = Path(entry["directory"]) / source
    if source.suffix != ".cxx" or "/unity/" not in source.as_posix():
        return [source.resolve()]
    members = []
    for line in source.read_text().splitlines():
        match = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if match:
            members.append((source.parent / match.group(1)).resolve())
    return members


def is_system_form(path, source_dir, forms):
    try:
        relative = path.relative_to(source_dir).as_posix()
    except ValueError:
        return False
    return any(relative.startswith(form) for form in forms)


def is_generated(path, build):
    return path.is_relative_to(build.resolve())


def program_objects(build):
    """Every object of the two programs: (target, object path, member sources, whether they are system forms)."""
    info, commands = load_build(build)
    source_dir = Path(info["source_dir"]).resolve()
    objects = []
    for entry in commands:
        arguments = command_arguments(entry)
        output = object_of(arguments)
        target = target_of(output, info["targets"])
        if target is None:
            continue
        members = members_of(entry)
        own = [m for m in members if not is_generated(m, build)]
        forms = [m for m in own if is_system_form(m, source_dir, info["system_forms"])]
        if forms and len(forms) != len(members):
            raise SystemExit(f"{output}: one object mixes system forms with other sources: {forms[0]}")
        objects.append({"target": target, "object": Path(entry["directory"]) / output, "members": members,
                        "system_form": bool(forms), "arguments": arguments, "directory": entry["directory"]})
    return info, source_dir, objects


# ---- sources --------------------------------------------------------------------------------------------------


def windows_headers(source_dir):
    """windows.h, then every other Windows header that the Windows side's sources include (its Qt-free files and
    src/platform/win32/qt/): the programs see them all on Windows, WIN32_LEAN_AND_MEAN or not."""
    found = set()
    for path in (source_dir / "src/platform/win32").rglob("*"):
        if path.suffix in (".cpp", ".h") and path.is_file():
            found |= set(WINDOWS_INCLUDE.findall(path.read_text(encoding="utf-8")))
    return ["windows.h"] + sorted(found - C_RUNTIME_HEADERS - {"windows.h"})


def cross_flags(arguments, host_headers, headers):
    """The include folders, definitions, warnings (-Werror with them) and standard of a host compile command, for the
    cross compiler."""
    flags = []
    index = 1
    while index < len(arguments):
        argument = arguments[index]
        if argument in ("-isystem", "-I") and index + 1 < len(arguments):
            flags += [argument, arguments[index + 1]]
            index += 2
            continue
        if argument.startswith(("-I", "-D", "-std=", "-W")) and argument != "-Winvalid-pch":
            flags.append(argument)
        index += 1
    included = [flag for header in headers for flag in ("-include", header)]
    return flags + WINDOWS_DEFINES + ["-isystem", str(host_headers)] + included


def make_path_header(folder):
    """The folder of the rewritten bits/fs_path.h, where narrow text made a path warns
    (scripts/windows_build_check_path_header.py)."""
    spec = importlib.util.spec_from_file_location("windows_build_check_path_header", PATH_HEADER)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.write_header(module.installed_header(CROSS_COMPILER), folder)


def make_host_headers(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for name in HOST_HEADERS:
        for root in [Path("/usr/include")] + [Path("/usr/include/x86_64-linux-gnu")] * (name in HOST_ARCH_HEADERS):
            if (root / name).exists():
                link = folder / name if root == Path("/usr/include") else folder / "arch" / name
                link.parent.mkdir(parents=True, exist_ok=True)
                if not link.is_symlink():
                    link.symlink_to(root / name)
    return folder


KINDS = ("include", "call", "argcall", "member", "construct", "word", "prefix")
# The words before a call that make it no declaration: `return open(p, O_RDONLY)` calls, `int open(int)` declares.
NOT_TYPES = {"return", "co_return", "co_yield", "throw", "else", "case", "do", "and", "or", "not"}
LITERAL = re.compile(r'^(?:u8|u|U|L)?""$')
# What a parameter list starts with, never an expression: `const`, or a type then `&`, `*` or a parameter's name.
PARAMETERS = re.compile(r"^\s*(?:const\b|[\w:<>]+\s*[&*]|[\w:<>]+\s+\w+\s*(?:[,=\[]|$))")


def read_posix_only(listing):
    """([(kind, name, what to use)], {(file, name): reason}) of cmake/posix_only_calls.txt; "#" lines explain. An
    "except <file>:<name> <reason>" line lets that one file use that one listed form."""
    forms = []
    exceptions = {}
    for line in listing.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        kind, name, reason = (line.split(None, 2) + ["", ""])[:3]
        if kind == "except" and ":" in name and reason:
            file, _, form = name.partition(":")
            exceptions[(file, form)] = reason
            continue
        if kind not in KINDS or not reason:
            raise SystemExit(f"{listing}: {line!r}: expected \"<{'|'.join(KINDS)}> <name> <what to use>\" or "
                             "\"except <file>:<name> <reason>\"")
        forms.append((kind, name, reason))
    listed = {name for _, name, _ in forms}
    for file, form in exceptions:
        if form not in listed:
            raise SystemExit(f"{listing}: the exception {file}:{form} names no listed form")
    return forms, exceptions


def form_pattern(kind, name):
    escaped = re.escape(name)
    if kind == "include":
        return re.compile(rf"^\s*#\s*include\s*<{escaped}>")
    if kind in ("call", "argcall"):
        # The C function itself, unqualified, ::name or std::name: not a member (x.open, p->open) nor another
        # scope's (File::open). argcall: with arguments only (a member of the same name without any, Qt's close(),
        # is not it).
        arguments = r"\s*[^\s)]" if kind == "argcall" else ""
        return re.compile(rf"(?<![\w.])(?<!->)(?<!\w::)(?<!>::)(?:(?:std\s*)?::\s*)?{escaped}\s*\({arguments}")
    if kind == "member":
        # The member function called without arguments, on an object or through a pointer.
        return re.compile(rf"(?:\.|->)\s*{escaped}\s*\(\s*\)")
    if kind == "construct":
        # An object of the type made from what follows: a temporary (T(x), T{x}) or a variable (T name(x)).
        return re.compile(rf"(?<![\w:])(?:std::)?{escaped}\s*(?:\w+\s*)?[({{](?=(?P<arguments>.*))")
    if kind == "prefix":
        return re.compile(rf"\b{escaped}\w*")
    return re.compile(rf"\b{escaped}\b")


def is_declaration(code, start):
    """Whether the name found at `start` is declared there (a type before it), not called."""
    before = re.search(r"(\w+|>)\s*[&*]*\s*$", code[:start])
    return before is not None and before.group(1) not in NOT_TYPES and not code[:start].rstrip().endswith("::")


def made_from_text(arguments):
    """Whether a construction's arguments (the rest of its line) may be text: anything but nothing, a literal, a
    function pointer's (*) or a parameter list (a function that returns the object, or its type), told by one of
    its parameters."""
    inner = arguments
    depth = 1
    for at, character in enumerate(arguments):
        depth += character in "({"
        depth -= character in ")}"
        if depth == 0:
            inner = arguments[:at]
            break
    inner = inner.strip()
    if not inner or LITERAL.match(inner) or inner == "*":
        return False
    return not any(PARAMETERS.match(parameter) for parameter in inner.split(","))


def form_uses(kind, pattern, code):
    for match in pattern.finditer(code):
        if kind == "argcall" and is_declaration(code, match.start()):
            continue
        if kind == "construct" and not made_from_text(match.group("arguments")):
            continue
        return True
    return False


def code_lines(text):
    """(number, code) of each line: string and character literals emptied, comments dropped."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.DOTALL)
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("#"):
            yield number, line.split("//", 1)[0]
        else:
            yield number, STRING_LITERAL.sub('""', line).split("//", 1)[0]


def posix_only_uses(text, forms):
    """[(line number, name, what to use)] of each use in `text` of the listed forms."""
    patterns = [(kind, form_pattern(kind, name), name, reason) for kind, name, reason in forms]
    return [(number, name, reason) for number, code in code_lines(text)
            for kind, pattern, name, reason in patterns if form_uses(kind, pattern, code)]


INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]', re.MULTILINE)


def include_folders(arguments, directory):
    """The folders of a compile command's -I and -isystem, absolute."""
    folders = []
    for index, argument in enumerate(arguments):
        folder = None
        if argument in ("-I", "-isystem") and index + 1 < len(arguments):
            folder = arguments[index + 1]
        elif argument.startswith("-I") and len(argument) > 2:
            folder = argument[2:]
        if folder:
            folders.append((Path(directory) / folder).resolve())
    return folders


def included_headers(files, folders, source_dir, build):
    """The headers of the checkout that `files` include, directly or through one another (a header of the Qt
    installation, of the system or generated by the build is none of the programs' sources)."""
    found = set()
    pending = list(files)
    while pending:
        path = pending.pop()
        try:
            text = path.read_text(encoding="utf-8")
        except (OSError, UnicodeDecodeError):
            continue
        for name in INCLUDE.findall(text):
            for folder in [path.parent] + folders:
                header = (folder / name).resolve()
                if header.is_file():
                    own = header.is_relative_to(source_dir) and not is_generated(header, build)
                    if own and header not in found and header not in files:
                        found.add(header)
                        pending.append(header)
                    break
    return found


def check_posix_only(files, source_dir):
    """Prints each use of a listed form in the programs' sources (but the Windows side); the count."""
    forms, exceptions = read_posix_only(source_dir / POSIX_ONLY_LISTING)
    windows_root = source_dir / "src/platform/win32"
    faults = 0
    for path in sorted(set(files)):
        if path.is_relative_to(windows_root) or not path.is_file():
            continue
        relative = path.relative_to(source_dir).as_posix()
        allowed = [form for form in forms if (relative, form[1]) not in exceptions]
        for number, name, reason in posix_only_uses(path.read_text(encoding="utf-8"), allowed):
            faults += 1
            print(f"{relative}:{number}: {name}: not for Windows ({reason}; {POSIX_ONLY_LISTING})")
    return faults


def check_sources(build):
    if shutil.which(CROSS_COMPILER) is None:
        print(f"SKIPPED: the Windows compile needs {CROSS_COMPILER} (scripts/deps.sh installs it)")
        return SKIPPED
    info, source_dir, objects = program_objects(build)
    work = build / "windows_build"
    host_headers = make_host_headers(work / "host-include")
    path_header = make_path_header(work / "path-include")
    headers = windows_headers(source_dir)
    # Each batch of the build (the system forms and the generated sources left out), with the flags of its compile
    # command: the build batches its sources so that their names do not collide. The Windows side that the cross
    # build cannot compile (its Qt adapters, in the folders of src/platform/win32/) goes one file at a time with the
    # platform library's flags.
    batches = []
    platform_flags = None
    for item in objects:
        # The rewritten <bits/fs_path.h> first, its warnings errors whatever the build's own flags.
        flags = (["-isystem", str(path_header)] + cross_flags(item["arguments"], host_headers, headers)
                 + ["-isystem", str(host_headers / "arch"), "-Werror=deprecated-declarations"])
        if item["target"] == "velmora_platform":
            platform_flags = (flags, item["directory"])
        files = [m for m in item["members"] if not is_generated(m, build)]
        if item["system_form"] or not files:
            continue
        batches.append((f"{item['target']}_{Path(item['object']).stem}", files, flags, item["directory"]))
    if platform_flags is None:
        raise SystemExit("the build has no object of velmora_platform")
    windows_root = source_dir / "src/platform/win32"
    for path in sorted(windows_root.rglob("*.cpp")):
        if path.parent != windows_root:
            flags, directory = platform_flags
            batches.append((path.name, [path], flags + ["-I", str(source_dir / "src")], directory))
    count = sum(len(files) for _, files, _, _ in batches)
    # The sources and the checkout's headers they include: an inline function of a header is compiled for Windows
    # as much as a source.
    sources = {path for _, files, _, _ in batches for path in files}
    folders = sorted({folder for item in objects if not item["system_form"]
                      for folder in include_folders(item["arguments"], item["directory"])})
    headers_included = included_headers(sources, folders, source_dir, build)
    posix_only = check_posix_only(sorted(sources | headers_included), source_dir)

    def compile_batch(item):
        name, files, flags, directory = item
        batch = work / f"{name}.cpp"
        text = "".join(f'#include "{path}"\n' for path in files)
        if not batch.exists() or batch.read_text() != text:
            batch.write_text(text)
        command = [CROSS_COMPILER, "-fsyntax-only", "-fmax-errors=50"] + flags + [str(batch)]
        done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        return batch, done.returncode, done.stderr

    jobs = max(1, min(int(os.environ.get("VELMORA_CHECK_JOBS", "2")), len(batches)))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for batch, status, errors in pool.map(compile_batch, batches):
            if status != 0:
                failed += 1
                print(f"---- {batch.name} ({CROSS_COMPILER} -fsyntax-only):\n{errors}")
    print(f"{count} sources of the two programs in {len(batches)} batches, {failed} failing for Windows, "
          f"{posix_only} uses of what {POSIX_ONLY_LISTING} refuses in them and the {len(headers_included)} headers "
          "they include")
    return 1 if failed or posix_only else 0


# ---- symbols --------------------------------------------------------------------------------------------------


def nm_symbols(nm, path):
    """(defined, undefined) mangled names of an object or a library."""
    done = subprocess.run([nm, "-P", str(path)], capture_output=True, text=True, check=True)
    defined, undefined = set(), set()
    for line in done.stdout.splitlines():
        parts = line.split()
        if len(parts) < 2 or parts[0].endswith(":") or parts[0].endswith("]:"):
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in "TDBRCGSIV" or kind == "W":
            defined.add((name, kind))
    return defined, undefined


def demangled(names):
    names = sorted(names)
    if not names:
        return {}
    done = subprocess.run(["c++filt"], input="\n".join(names) + "\n", capture_output=True, text=True, check=True)
    return dict(zip(names, done.stdout.splitlines()))


def normalised(text):
    """A demangled name as both systems write it: int64_t and size_t are long on one, long long on the other."""
    text = text.replace("unsigned long long", "unsigned long").replace("long long", "long")
    return re.sub(r"\b(\d+)u?ll\b", lambda m: m.group(0).replace("ll", "l"), text)


def read_exceptions(readme):
    """The exceptions of win32/README.md: {name: reason} under EXCEPTIONS_HEADING, up to the next heading."""
    exceptions = {}
    within = False
    for line in readme.read_text().splitlines():
        if line.startswith("## "):
            within = line.strip() == EXCEPTIONS_HEADING
            continue
        match = EXCEPTION_LINE.match(line) if within else None
        if match:
            exceptions[match.group(1)] = match.group(2).strip(" :")
    return exceptions


def covers(entry, name):
    """Whether the exception `entry` (one function's qualified name) excuses `name`: that function, whichever
    overload, and nothing declared inside it or under a class or namespace of that name."""
    return name == entry or name.startswith(entry + "(")


def missing_definitions(needed, windows, exceptions):
    """The needed names without a Windows definition and not excepted, the exceptions used, and those unused."""
    missing = sorted(name for name in needed if name not in windows)
    used = {entry for entry in exceptions for name in missing if covers(entry, name)}
    unexcused = [name for name in missing if not any(covers(entry, name) for entry in exceptions)]
    unused = sorted(set(exceptions) - used)
    return unexcused, sorted(used), unused


def check_symbols(build, win_build):
    libraries = [win_build / "libvelmora_platform_win32.a", win_build / "libvelmora_core_win32.a"]
    if shutil.which(CROSS_NM) is None or not all(library.exists() for library in libraries):
        print(f"SKIPPED: the symbols check needs {CROSS_NM} and the cross build ({win_build}; make build-win)")
        return SKIPPED
    info, source_dir, objects = program_objects(build)
    form_definitions = {}
    called = {}
    for item in objects:
        if not item["object"].exists():
            raise SystemExit(f"{item['object']} is not built (make build)")
        defined, undefined = nm_symbols("nm", item["object"])
        if item["system_form"]:
            for name, kind in defined:
                if kind in "TDBR":
                    form_definitions[name] = item["target"]
        else:
            for name in undefined:
                called.setdefault(name, item["target"])
    needed = {name for name in called if name in form_definitions}
    windows = set()
    for library in libraries:
        windows |= {name for name, _ in nm_symbols(CROSS_NM, library)[0]}
    names = demangled(needed | windows)
    needed_names = {normalised(names[name]): name for name in needed}
    windows_names = {normalised(names[name]) for name in windows}
    readme = source_dir / "win32/README.md"
    exceptions = read_exceptions(readme)
    unexcused, used, unused = missing_definitions(set(needed_names), windows_names, exceptions)
    for entry, reason in sorted(exceptions.items()):
        if not reason:
            print(f"{readme}: the exception `{entry}` gives no reason")
    for name in unexcused:
        mangled = needed_names[name]
        print(f"no Windows definition: {name} (called from {called[mangled]}, defined in a system form of "
              f"{form_definitions[mangled]})")
    for entry in unused:
        print(f"{readme}: the exception `{entry}` is needed no more (every call it excused has a Windows definition"
              " or is gone)")
    print(f"{len(needed_names)} functions of the system forms called by the two programs, {len(unexcused)} without "
          f"a Windows definition, {len(used)} exceptions used")
    failed = unexcused or unused or any(not reason for reason in exceptions.values())
    return 1 if failed else 0


def main(arguments):
    if len(arguments) >= 2 and arguments[0] == "sources":
        return check_sources(Path(arguments[1]).resolve())
    if len(arguments) >= 3 and arguments[0] == "symbols":
        return check_symbols(Path(arguments[1]).resolve(), Path(arguments[2]).resolve())
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
