#!/usr/bin/env python3
"""Conversion benchmark, as users meet it: separate `tabulon convert` processes (the first, which starts
the conversion service, and warm ones), batches with --jobs 1 and --jobs 2, four callers at once, and a
plain `soffice --convert-to pdf` of the same workbook, all in one run.

    python3 bench/conversion.py BUILD_FOLDER [--warm N] [--plain N] [--batch N] [--rounds N]

BUILD_FOLDER holds tools/tabulon and component/Tabulon.dll (with the office helper beside it). The
component runs with private runtime and cache folders and a pool of two offices; its profiles are made
by one untimed run first, as after the first use, and the plain office keeps a profile of its own, also
made untimed first. Each line prints the figures and the ratio against its peer in this run.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHEET = "Item,Count,Price\n" + "".join("Item %d,%d,%d.%02d\n" % (i, i * 3, i, i % 100) for i in range(1, 60))


def timed(args, environment=None):
    start = time.monotonic()
    run = subprocess.run(args, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return time.monotonic() - start, run.returncode, run.stderr


def plain_office(program, profile, workbook, outdir):
    seconds, code, _ = timed([program, "-env:UserInstallation=file://" + profile, "--headless", "--invisible",
                              "--nologo", "--norestore", "--nodefault", "--nolockcheck", "--convert-to", "pdf",
                              workbook, "--outdir", outdir])
    if code != 0:
        raise SystemExit("soffice failed")
    return seconds


class Component:
    def __init__(self, build, folder):
        self.tabulon = os.path.join(build, "tools", "tabulon")
        self.library = os.path.abspath(os.path.join(build, "component", "Tabulon.dll"))
        runtime = os.path.join(folder, "run")
        os.mkdir(runtime, 0o700)
        self.lock = os.path.join(runtime, "tabulon", "office.lock")
        self.environment = dict(os.environ, XDG_RUNTIME_DIR=runtime, XDG_CACHE_HOME=os.path.join(folder, "cache"),
                                TABULON_OFFICES="2", TABULON_IDLE_SECONDS="120")

    def convert(self, source, destination):
        seconds, code, errors = timed([self.tabulon, "convert", "--library", self.library, source, destination],
                                      self.environment)
        if code != 0:
            raise SystemExit("tabulon convert failed: " + errors)
        return seconds

    def batch(self, listing, jobs):
        seconds, code, errors = timed([self.tabulon, "convert", "--library", self.library, "--jobs", str(jobs),
                                       "--batch", listing], self.environment)
        if code != 0:
            raise SystemExit("tabulon convert --batch failed: " + errors)
        return seconds

    def callers_at_once(self, sources, outdir):
        """Starts one `tabulon convert` per source at once; how many succeeded."""
        runs = [subprocess.Popen([self.tabulon, "convert", "--library", self.library, source,
                                  os.path.join(outdir, os.path.basename(source) + ".pdf")],
                                 env=self.environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                for source in sources]
        return sum(1 for run in runs if run.wait() == 0)

    def stop(self):
        """Ends the service and waits until its clean-up is done."""
        subprocess.run([self.tabulon, "stop"], env=self.environment, check=True)
        deadline = time.monotonic() + 30
        while os.path.exists(self.lock) and time.monotonic() < deadline:
            time.sleep(0.1)


def write_list(folder, name, workbooks):
    listing = os.path.join(folder, name)
    with open(listing, "w") as out:
        for number, workbook in enumerate(workbooks):
            out.write("%s\t%s\n" % (workbook, os.path.join(folder, "%s-%d.pdf" % (name, number))))
    return listing


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--warm", type=int, default=5, help="warm `tabulon convert` processes")
    parser.add_argument("--plain", type=int, default=3, help="plain office runs")
    parser.add_argument("--batch", type=int, default=8, help="workbooks in a batch")
    parser.add_argument("--rounds", type=int, default=10, help="rounds of four callers at once")
    options = parser.parse_args()
    office = shutil.which("soffice") or "/usr/lib/libreoffice/program/soffice"

    with tempfile.TemporaryDirectory(prefix="tabulon-bench-") as folder:
        component = Component(options.build, folder)
        plain_profile = os.path.join(folder, "plain-profile")
        csv = os.path.join(folder, "book.csv")
        with open(csv, "w") as out:
            out.write(SHEET)
        plain_office(office, plain_profile, csv, folder)  # makes the plain office's profile
        workbooks = []
        for number in range(max(options.batch, 4)):
            workbook = os.path.join(folder, "book%d.csv" % number)
            shutil.copy(csv, workbook)
            workbooks.append(workbook)
        component.convert(csv, os.path.join(folder, "profile.pdf"))  # makes the first office's profile
        component.batch(write_list(folder, "profiles", workbooks[:4]), 2)  # and the second's
        component.stop()

        first = component.convert(csv, os.path.join(folder, "first.pdf"))
        time.sleep(8)  # the second office of the pool starts in the background
        warm = statistics.median(component.convert(csv, os.path.join(folder, "warm%d.pdf" % i))
                                 for i in range(options.warm))
        plain = statistics.median(plain_office(office, plain_profile, csv, folder) for _ in range(options.plain))
        listing = write_list(folder, "batch", workbooks[:options.batch])
        one_job = statistics.median(component.batch(listing, 1) for _ in range(3))
        two_jobs = statistics.median(component.batch(listing, 2) for _ in range(3))
        succeeded = sum(component.callers_at_once(workbooks[:4], folder) for _ in range(options.rounds))
        component.stop()

        print("separate `tabulon convert` processes against plain soffice --convert-to pdf:")
        print("  plain %.2f s, first %.2f s, warm %.2f s: plain/first %.2f, plain/warm %.1f"
              % (plain, first, warm, plain / first, plain / warm))
        print("batch of %d workbooks: --jobs 1 %.2f s, --jobs 2 %.2f s: jobs2/jobs1 %.2f"
              % (options.batch, one_job, two_jobs, two_jobs / one_job))
        print("four callers at once, %d rounds: %d of %d conversions succeeded"
              % (options.rounds, succeeded, 4 * options.rounds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
