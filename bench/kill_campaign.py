#!/usr/bin/env python3
"""Kills the checker at random moments while it stores version.json and trace.json, and checks
what every killed run leaves behind: both files are the previous or the new whole file, never torn
or missing, and the next normal run removes the temporary files that killed runs left behind.

    bench/kill_campaign.py --checker build/bin/checker [--runs 500] [--seed 1]

Each run is offered a larger build than the one before, with tracing on, so that every run that
gets far enough replaces both files. A run is killed (SIGKILL) after a random pause between 0 and
the longest of a few undisturbed runs, so the kills fall on every step of a run. It talks only to
the project's update service on 127.0.0.1 and works in a temporary directory it removes. Not part
of CI: the figures go to docs/reliability.md."""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "checker", "e2e"))
import harness  # noqa: E402  pylint: disable=wrong-import-position

RUN_LIMIT_SECONDS = 120


def offered(index):
    """The build offered to run index: version string and number, growing with index."""
    update, build = 100 + index // 99, 1 + index % 99
    return f"1.8.0.{update}-1.b{build:02d}", int(f"108{update:03d}01{build:03d}")


class Campaign:
    def __init__(self, checker, work):
        self.checker = checker
        self.work = work
        self.data_home = os.path.join(work, "data")
        self.update_dir = os.path.join(self.data_home, "fennory", "update_checker", "update")
        self.config = os.path.join(work, "config.json")
        self.service = harness.UpdateService()
        self.env = dict(os.environ, XDG_DATA_HOME=self.data_home, HOME=work)
        self.contents = {}  # version.json's bytes -> index of the run that offered them

    def start(self, index, *arguments):
        version, number = offered(index)
        self.contents[harness.version_json(version, number)] = index
        with open(self.config, "w", encoding="utf-8") as out:
            json.dump({"remote_version_url": self.service.url(f"dm?version={version}"),
                       "curl_cainfo_filename": self.service.ca_file,
                       "system_trace_enable": True}, out)
        return subprocess.Popen([self.checker, "--config", self.config, *arguments],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=self.env, cwd=self.work)

    def run_whole(self, index):
        started = time.monotonic()
        process = self.start(index)
        if process.wait(RUN_LIMIT_SECONDS) != 0:
            raise RuntimeError(f"an undisturbed run failed with exit {process.returncode}")
        return time.monotonic() - started

    def state(self):
        """(index of the stored version or None, whether trace.json is whole or absent, names of
        temporary files); raises on a torn version.json."""
        entries = sorted(os.listdir(self.update_dir)) if os.path.isdir(self.update_dir) else []
        stored = None
        if "version.json" in entries:
            with open(os.path.join(self.update_dir, "version.json"), "rb") as file:
                data = file.read()
            stored = self.contents.get(data, "torn")
        trace_whole = True
        if "trace.json" in entries:
            try:
                with open(os.path.join(self.update_dir, "trace.json"), encoding="utf-8") as file:
                    json.load(file)
            except ValueError:
                trace_whole = False
        leftovers = [name for name in entries if name.endswith(".tmp")]
        return stored, trace_whole, leftovers

    def stop(self):
        self.service.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--checker", required=True)
    parser.add_argument("--runs", type=int, default=500)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="kill-campaign-")
    campaign = Campaign(os.path.abspath(args.checker), work)
    try:
        longest = max(campaign.run_whole(index) for index in range(5))
        index = 5
        previous, _, _ = campaign.state()
        figures = {"runs": args.runs, "killed while running": 0, "ended before the kill": 0,
                   "version.json torn": 0, "version.json lost or older": 0,
                   "trace.json torn": 0, "runs after which a temporary file lay there": 0,
                   "most temporary files at once": 0,
                   "version.json replaced": 0}
        for _ in range(args.runs):
            process = campaign.start(index)
            time.sleep(rng.uniform(0, longest))
            if process.poll() is None:
                process.kill()
                figures["killed while running"] += 1
            else:
                figures["ended before the kill"] += 1
            process.wait(RUN_LIMIT_SECONDS)
            stored, trace_whole, leftovers = campaign.state()
            if stored == "torn":
                figures["version.json torn"] += 1
            elif stored is None or stored < previous:
                figures["version.json lost or older"] += 1
            else:
                figures["version.json replaced"] += stored != previous
                previous = stored
            figures["trace.json torn"] += not trace_whole
            figures["runs after which a temporary file lay there"] += bool(leftovers)
            figures["most temporary files at once"] = max(figures["most temporary files at once"],
                                                          len(leftovers))
            index += 1
        _, _, before = campaign.state()
        figures["temporary files before the next normal run"] = len(before)
        campaign.run_whole(index)
        stored, trace_whole, after = campaign.state()
        figures["temporary files after the next normal run"] = len(after)
        figures["last normal run stored its version"] = stored == index and trace_whole
        delete = campaign.start(index, "--delete")
        delete.wait(RUN_LIMIT_SECONDS)
        figures["--delete exit code"] = delete.returncode
        figures["entries left in the data directory after --delete"] = len(
            os.listdir(campaign.data_home))
        figures["longest undisturbed run (s)"] = round(longest, 3)
        print(json.dumps(figures, indent=2))
        failed = (figures["version.json torn"] or figures["version.json lost or older"] or
                  figures["trace.json torn"] or after or
                  not figures["last normal run stored its version"] or
                  figures["entries left in the data directory after --delete"])
        return 1 if failed else 0
    finally:
        campaign.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
