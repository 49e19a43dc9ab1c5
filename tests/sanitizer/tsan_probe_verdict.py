#!/usr/bin/env python3
"""Runs a thread sanitizer probe, a program that holds a real race of ours, and checks the verdict of
tsan_reports.py on its reports, as the thread run gives it: the race must be among the reports to look at.

    tsan_probe_verdict.py [--only | --none] [--faketime] [--argument <argument>]... <probe> [<pattern>...]

Each pattern (a regular expression) must be found in a report to look at. With --only, the probe's race is the one
report to look at: Qt's own are all set aside. With --none, the probe holds no race of ours: no report is left to
look at (and no pattern is given). Each --argument is passed to the probe, in order. With --faketime, the probe
runs the way the simulated counter runs with a fixed calendar (under libfaketime); exits 77 (skipped) when
libfaketime is not installed. The runtime's
options are the run's (scripts/sanitize.sh exports them), the suppressions and where the reports go excepted."""
import argparse
import importlib.util
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "sanitizers" / "tsan_reports.py"
SUPPRESSIONS = ROOT / "scripts" / "sanitizers" / "tsan.supp"
FAKETIME_FOLDERS = ["/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib",
                    "/usr/local/lib"]
OWN_OPTIONS = ("suppressions", "halt_on_error", "exitcode", "log_path")
SKIPPED = 77


def load_sorting():
    spec = importlib.util.spec_from_file_location("tsan_reports", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def runtime_options(inherited, folder):
    """The run's options, with this probe's suppressions and reports folder, and a status that reports do not
    change."""
    kept = [option for option in inherited.split(":") if option and option.split("=")[0] not in OWN_OPTIONS]
    return ":".join(kept + [f"suppressions={SUPPRESSIONS}", "halt_on_error=0", "exitcode=0",
                            f"log_path={folder}/report"])


def faketime_environment():
    library = next((Path(folder, "faketime", "libfaketimeMT.so.1") for folder in FAKETIME_FOLDERS
                    if Path(folder, "faketime", "libfaketimeMT.so.1").is_file()), None)
    if library is None:
        return None
    return {"LD_PRELOAD": str(library), "FAKETIME": "@2026-11-16 09:30:00", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    expected = parser.add_mutually_exclusive_group()
    expected.add_argument("--only", action="store_true")
    expected.add_argument("--none", action="store_true")
    parser.add_argument("--faketime", action="store_true")
    parser.add_argument("--argument", action="append", default=[])
    parser.add_argument("probe")
    parser.add_argument("patterns", nargs="*")
    arguments = parser.parse_args(argv[1:])
    if bool(arguments.patterns) == arguments.none:
        parser.error("patterns are given, and only, without --none")
    environment = dict(os.environ)
    if arguments.faketime:
        faked = faketime_environment()
        if faked is None:
            print("libfaketime is not installed (Debian package libfaketime): nothing to check")
            return SKIPPED
        environment.update(faked)
    sorting = load_sorting()
    with tempfile.TemporaryDirectory() as folder:
        environment["TSAN_OPTIONS"] = runtime_options(os.environ.get("TSAN_OPTIONS", ""), folder)
        ran = subprocess.run([arguments.probe, *arguments.argument], env=environment, timeout=120, check=False)
        reports = [report for path in sorted(Path(folder).glob("*"))
                   for report in sorting.reports_in(path.read_text(errors="replace"))]
    to_look_at = ["\n".join(report) for report in reports if sorting.qt_own_race(report) is None]
    for report in to_look_at:
        print(report)
    print(f"{len(reports)} report(s), {len(to_look_at)} to look at; the probe ended with status {ran.returncode}")
    missing = [pattern for pattern in arguments.patterns
               if not any(re.search(pattern, report, re.DOTALL) for report in to_look_at)]
    for pattern in missing:
        print(f"no report to look at holds \"{pattern}\"")
    if arguments.only and len(to_look_at) != 1:
        print("expected the probe's race to be the one report to look at")
    if arguments.none and to_look_at:
        print("expected no report to look at")
    wrong_count = (arguments.only and len(to_look_at) != 1) or (arguments.none and to_look_at)
    return 1 if ran.returncode != 0 or missing or wrong_count else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
