#!/usr/bin/env python3
"""Runs a thread sanitizer probe the way the simulated counter runs with a fixed calendar (under libfaketime), and
checks the verdict of tsan_reports.py on its reports: Qt's own set aside, and the probe's own misuse the one
report to look at.

    tsan_probe_verdict.py <probe> <text the report to look at holds>

Exits 77 (skipped) when libfaketime is not installed."""
import importlib.util
import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "sanitizers" / "tsan_reports.py"
SUPPRESSIONS = ROOT / "scripts" / "sanitizers" / "tsan.supp"
FAKETIME_FOLDERS = ["/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib",
                    "/usr/local/lib"]
SKIPPED = 77


def load_sorting():
    spec = importlib.util.spec_from_file_location("tsan_reports", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main(argv):
    if len(argv) != 3:
        print("usage: tsan_probe_verdict.py <probe> <text>", file=sys.stderr)
        return 2
    probe, expected = argv[1], argv[2]
    library = next((Path(folder, "faketime", "libfaketimeMT.so.1") for folder in FAKETIME_FOLDERS
                    if Path(folder, "faketime", "libfaketimeMT.so.1").is_file()), None)
    if library is None:
        print("libfaketime is not installed (Debian package libfaketime): nothing to check")
        return SKIPPED
    sorting = load_sorting()
    with tempfile.TemporaryDirectory() as folder:
        environment = dict(os.environ, LD_PRELOAD=str(library), FAKETIME="@2026-11-16 09:30:00",
                           FAKETIME_DONT_FAKE_MONOTONIC="1",
                           TSAN_OPTIONS=f"suppressions={SUPPRESSIONS}:halt_on_error=0:exitcode=0:"
                                        f"log_path={folder}/report")
        ran = subprocess.run([probe], env=environment, timeout=120, check=False)
        reports = [report for path in sorted(Path(folder).glob("*"))
                   for report in sorting.reports_in(path.read_text(errors="replace"))]
    to_look_at = [report for report in reports if sorting.qt_own_race(report) is None]
    for report in to_look_at:
        print("\n".join(report))
    print(f"{len(reports)} report(s), {len(to_look_at)} to look at; the probe ended with status {ran.returncode}")
    if ran.returncode != 0 or len(to_look_at) != 1 or expected not in "\n".join(to_look_at[0]):
        print(f"expected the one report to look at to hold \"{expected}\"")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
