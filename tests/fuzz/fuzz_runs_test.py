#!/usr/bin/env python3
"""make fuzz's verdict on its harnesses' runs (scripts/fuzz_runs.sh), on stand-in harnesses that end as a libFuzzer
harness may: its run to its end, killed (as the out-of-memory killer kills), stopped with an error, ended without
libFuzzer's end of run, with a finding, or not built. Only a run that libFuzzer ended, with no finding, passes; every
other fails make fuzz and is named."""

import os
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "fuzz_runs.sh"

# libFuzzer's last lines after a run to its end (-max_total_time), then what each stand-in does.
ENDED = 'echo "Done 42 runs in 1 second(s)"; echo "stat::number_of_executed_units: 42"'
HARNESSES = {
    "ends": f"{ENDED}; exit 0",
    "killed": 'echo "#2 INITED exec/s: 0 rss: 40Mb"; kill -KILL $$',
    "stops": 'echo "==1== ERROR: libFuzzer: fuzz target exited"; exit 1',
    "quiet": 'echo "#2 INITED exec/s: 0 rss: 40Mb"; exit 0',
    # A finding saved where -artifact_prefix= says, as libFuzzer saves a crash's input.
    "finds": 'for a in "$@"; do case $a in -artifact_prefix=*) printf x >"${a#-artifact_prefix=}crash-1";; esac; done; '
             'echo "==1== ERROR: AddressSanitizer: heap-buffer-overflow"; exit 1',
}


FAILED = "fuzz: did not end its run: "


def failed_runs(said):
    """The runs named on make fuzz's lines of runs that did not end: "<run> (<why>)" after FAILED."""
    return [line[len(FAILED):].split(" (")[0] for line in said.splitlines() if line.startswith(FAILED)]


class FuzzRunsVerdict(unittest.TestCase):
    def setUp(self):
        self.build = tempfile.TemporaryDirectory(prefix="velmora_fuzz_runs_")
        folder = Path(self.build.name) / "fuzz"
        folder.mkdir()
        for name, body in HARNESSES.items():
            harness = folder / f"fuzz_{name}"
            harness.write_text(f"#!/bin/sh\n{body}\n")
            harness.chmod(harness.stat().st_mode | stat.S_IXUSR)

    def tearDown(self):
        self.build.cleanup()

    def run_fuzz(self, *runs):
        environment = dict(os.environ, FUZZ_SECONDS="1", FUZZ_AMPLIFY_SECONDS="1", FUZZ_PARALLEL="2")
        return subprocess.run(["bash", str(SCRIPT), self.build.name, *runs], capture_output=True, text=True,
                              env=environment, timeout=60)

    def test_each_way_a_run_ends(self):
        # (runs, whether make fuzz passes, the runs it must name as failed)
        cases = [
            (["ends"], True, []),
            (["ends", "ends@amplified"], True, []),
            (["killed"], False, ["killed"]),
            (["stops"], False, ["stops"]),
            (["quiet"], False, ["quiet"]),
            (["finds"], False, []),
            (["absent"], False, ["absent"]),
            (["ends", "killed@amplified", "ends@amplified"], False, ["killed@amplified"]),
        ]
        for runs, passes, named in cases:
            with self.subTest(runs=runs):
                result = self.run_fuzz(*runs)
                said = result.stdout + result.stderr
                self.assertEqual(result.returncode == 0, passes, said)
                self.assertEqual(sorted(failed_runs(said)), sorted(named), said)
                if passes:
                    self.assertIn("fuzz: no finding", said)
                else:
                    self.assertNotIn("fuzz: no finding", said)

    def test_a_killed_run_says_the_signal(self):
        said = self.run_fuzz("killed").stdout
        self.assertRegex(said, r"fuzz: did not end its run: killed \(killed by signal 9;")


if __name__ == "__main__":
    unittest.main()
