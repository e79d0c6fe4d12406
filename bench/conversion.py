#!/usr/bin/env python3
"""Conversion benchmark: the same small workbook to PDF and to DOCX through the component (`tabulon
convert`, first and warm conversions) and through a plain `soffice --convert-to` run, in the same run.

    python3 bench/conversion.py BUILD_FOLDER [--warm N] [--plain N]

BUILD_FOLDER holds tools/tabulon and component/Tabulon.dll (with the office helper beside it). The
component runs with private runtime and cache folders; its office profile is made by one untimed
conversion first, as after the first use. "first" is the first conversion of a new process (the office
starts), "warm" the median of the next ones. The plain peer runs the office once per conversion with a
kept profile of its own (also made untimed first); a spreadsheet becomes a text document by way of
HTML, so its DOCX takes two office runs, as the component's does.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHEET = "Item,Count,Price\n" + "".join("Item %d,%d,%d.%02d\n" % (i, i * 3, i, i % 100) for i in range(1, 60))
PROGRESS = re.compile(r"\.\.\. ok \(([0-9.]+) s\)")


def plain_office(program, profile, args, outdir):
    start = time.monotonic()
    subprocess.run([program, "-env:UserInstallation=file://" + profile, "--headless", "--invisible",
                    "--nologo", "--norestore", "--nodefault", "--nolockcheck"] + args + ["--outdir", outdir],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def plain_conversion(program, profile, workbook, kind, outdir):
    if kind == "pdf":
        return plain_office(program, profile, ["--convert-to", "pdf", workbook], outdir)
    html = os.path.join(outdir, "step")
    seconds = plain_office(program, profile, ["--convert-to", "html:HTML (StarCalc)", workbook], html)
    step = os.path.join(html, os.path.splitext(os.path.basename(workbook))[0] + ".html")
    return seconds + plain_office(program, profile, ["--infilter=HTML (StarWriter)", "--convert-to",
                                                     "docx:MS Word 2007 XML", step], outdir)


def component_batch(tabulon, library, environment, workbook, kind, count, outdir):
    """The seconds of each conversion of one `tabulon convert --batch` run."""
    params = "-cpdf" if kind == "pdf" else "-c DOC"
    listing = os.path.join(outdir, "list-%s.txt" % kind)
    with open(listing, "w") as out:
        for i in range(count):
            out.write("%s\t%s\t%s\n" % (workbook, os.path.join(outdir, "out%d.%s" % (i, kind)), params))
    run = subprocess.run([tabulon, "convert", "--library", library, "--batch", listing], env=environment,
                         check=True, capture_output=True, text=True)
    return [float(seconds) for seconds in PROGRESS.findall(run.stdout)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--warm", type=int, default=5, help="warm conversions per format")
    parser.add_argument("--plain", type=int, default=3, help="plain office runs per format")
    options = parser.parse_args()
    tabulon = os.path.join(options.build, "tools", "tabulon")
    library = os.path.abspath(os.path.join(options.build, "component", "Tabulon.dll"))
    office = shutil.which("soffice") or "/usr/lib/libreoffice/program/soffice"

    with tempfile.TemporaryDirectory(prefix="tabulon-bench-") as folder:
        runtime = os.path.join(folder, "run")
        os.mkdir(runtime, 0o700)
        environment = dict(os.environ, XDG_RUNTIME_DIR=runtime, XDG_CACHE_HOME=os.path.join(folder, "cache"))
        plain_profile = os.path.join(folder, "plain-profile")
        with open(os.path.join(folder, "book.csv"), "w") as out:
            out.write(SHEET)
        plain_office(office, plain_profile, ["--convert-to", "xlsx", os.path.join(folder, "book.csv")], folder)
        workbook = os.path.join(folder, "book.xlsx")
        component_batch(tabulon, library, environment, workbook, "pdf", 1, folder)  # makes the kept profile

        print("%-5s %9s %9s %9s %13s %12s" % ("", "plain s", "first s", "warm s", "plain/first", "plain/warm"))
        for kind in ("pdf", "docx"):
            times = component_batch(tabulon, library, environment, workbook, kind, 1 + options.warm, folder)
            first, warm = times[0], statistics.median(times[1:])
            plain = statistics.median(plain_conversion(office, plain_profile, workbook, kind, folder)
                                      for _ in range(options.plain))
            print("%-5s %9.2f %9.2f %9.2f %13.2f %12.1f" % (kind.upper(), plain, first, warm, plain / first,
                                                              plain / warm))
    return 0


if __name__ == "__main__":
    sys.exit(main())
