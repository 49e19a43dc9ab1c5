#!/usr/bin/env python3
"""Compiles every source file of the tree on its own, as a build without unity batches or precompiled headers
does, checking syntax only: a file that leans on what an earlier file of its batch included fails here.

    scripts/compile_alone.py <build dir configured with -DVELMORA_UNITY_BUILD=OFF
                             -DVELMORA_PRECOMPILED_HEADERS=OFF> [jobs] [path prefix...]

The sanitizer builds (scripts/sanitize.sh) configure so and compile everything; this is the quicker check.
"""

import json
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = Path(argv[1])
    jobs = int(argv[2]) if len(argv) > 2 else 2
    prefixes = argv[3:]
    root = Path(__file__).resolve().parent.parent
    commands = json.loads((build / "compile_commands.json").read_text(encoding="utf-8"))
    selected = []
    for entry in commands:
        source = Path(entry["file"])
        if not source.is_relative_to(root) or "_autogen" in source.parts or source.suffix != ".cpp":
            continue
        relative = source.relative_to(root).as_posix()
        if prefixes and not any(relative.startswith(prefix) for prefix in prefixes):
            continue
        arguments = shlex.split(entry["command"])
        # Drop the output and the dependency file: syntax only.
        kept, skip = [], False
        for argument in arguments:
            if skip:
                skip = False
                continue
            if argument in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if argument in ("-MD", "-MMD", "-c"):
                continue
            kept.append(argument)
        selected.append((relative, kept + ["-fsyntax-only"], entry["directory"]))

    def run(item):
        relative, arguments, directory = item
        done = subprocess.run(arguments, cwd=directory, capture_output=True, text=True)
        return relative, done.returncode, done.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for relative, status, errors in pool.map(run, selected):
            if status != 0:
                failed += 1
                print(f"== {relative}\n{errors}", flush=True)
    print(f"compile_alone: {len(selected)} files, {failed} failed", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
