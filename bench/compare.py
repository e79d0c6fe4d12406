#!/usr/bin/env python3
"""Runs the XML benchmark and prints, per document, our parse, parse+prepare and write throughput
and peak heap use relative to pugixml, tinyxml2 and libxml2 measured in the same run, with memchr's
bandwidth on the same document (finding every "<") as the limit; then checks the aims:

  parse at least as fast as pugixml; parse followed by preparing every node at least 0.8 of pugixml's parse
  write at least as fast as pugixml
  peak heap use while parsing and holding the tree no more than pugixml's

and, for the hostile shapes of entity references, that the cost per byte of parse+prepare stays flat
from 1 MB to 8 MB.

Usage: compare.py [--quick] [--json FILE] BENCH_BINARY [extra benchmark arguments]
  --quick     one short repetition (a smoke run); by default three repetitions, randomly
              interleaved so that a change in the machine's load hits every library alike, and the
              medians are compared
  --json FILE read results saved earlier instead of running the binary
Exit code 0 whatever the ratios; 1 when the benchmark could not be run.
"""
import json
import subprocess
import sys

OURS = "trialdesk"
PEERS = ["pugixml", "tinyxml2", "libxml2"]


def run_benchmark(binary, quick, extra):
    args = [binary, "--benchmark_format=json"]
    if quick:
        args += ["--benchmark_min_time=0.1"]
    else:
        args += ["--benchmark_repetitions=3", "--benchmark_enable_random_interleaving=true",
                 "--benchmark_report_aggregates_only=true"]
    result = subprocess.run(args + extra, stdout=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"compare.py: {binary} exited with {result.returncode}")
    return json.loads(result.stdout)


def collect(report):
    """{(operation, document, library): entry}, medians when repetitions were run."""
    entries = report["benchmarks"]
    has_medians = any(e.get("aggregate_name") == "median" for e in entries)
    results = {}
    for entry in entries:
        if has_medians and entry.get("aggregate_name") != "median":
            continue
        name = entry.get("run_name", entry["name"])
        parts = name.split("/")
        if len(parts) != 3:
            continue
        results[tuple(parts)] = entry
    return results


def value(results, operation, document, library, field):
    entry = results.get((operation, document, library))
    if entry is None or entry.get("error_occurred"):
        return None
    return entry.get(field)


def ratio_text(ratio):
    return "   n/a" if ratio is None else f"{ratio:6.2f}"


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def main(argv):
    quick = "--quick" in argv
    argv = [a for a in argv if a != "--quick"]
    if argv[:1] == ["--json"]:
        with open(argv[1]) as f:
            report = json.load(f)
    else:
        if not argv:
            sys.exit(__doc__)
        report = run_benchmark(argv[0], quick, argv[1:])
    results = collect(report)
    documents = []
    for (_, document, _) in results:
        if document not in documents:
            documents.append(document)

    misses = []
    shapes = [d for d in documents if value(results, "parse", d, OURS, "bytes_per_second") is None]
    documents = [d for d in documents if d not in shapes]
    if documents:
        print("Ratios of ours to each peer (throughput: above 1 means we are faster; peak heap: below 1")
        print("means we use less). n/a: the peer rejects the document. memchr: ours over memchr's bandwidth.\n")
        header = f"{'document':16} {'measure':22}" + "".join(f"{p:>10}" for p in PEERS + ["memchr"])
        print(header)
        print("-" * len(header))
    for document in documents:
        rows = [
            ("parse throughput", "parse", "bytes_per_second"),
            ("parse+prepare thrpt", "parse_prepared", "bytes_per_second"),
            ("write throughput", "write", "bytes_per_second"),
            ("parse peak heap", "parse", "peak_bytes"),
        ]
        for label, operation, field in rows:
            ours = value(results, operation, document, OURS, field)
            cells = []
            for peer in PEERS:
                peer_operation = "parse" if operation == "parse_prepared" else operation
                cells.append(ratio(ours, value(results, peer_operation, document, peer, field)))
            scan = value(results, "scan", document, "memchr", field) if field == "bytes_per_second" else None
            cells.append(ratio(ours, scan) if operation != "write" else None)
            print(f"{document:16} {label:22}" + "".join(f"{ratio_text(c):>10}" for c in cells))

        def against_pugixml(operation, field, peer_operation=None):
            return ratio(value(results, operation, document, OURS, field),
                         value(results, peer_operation or operation, document, "pugixml", field))

        checks = [
            ("parse at least pugixml", against_pugixml("parse", "bytes_per_second"), lambda r: r >= 1.0),
            ("parse+prepare at least 0.8 of pugixml's parse",
             against_pugixml("parse_prepared", "bytes_per_second", "parse"), lambda r: r >= 0.8),
            ("write at least pugixml", against_pugixml("write", "bytes_per_second"), lambda r: r >= 1.0),
            ("peak heap at most pugixml", against_pugixml("parse", "peak_bytes"), lambda r: r <= 1.0),
        ]
        for aim, r, met in checks:
            if r is not None and not met(r):
                misses.append(f"{document}: {aim} (ratio {r:.2f})")
        print()

    if shapes:
        print("Hostile entity shapes, parse+prepare: MB/s at each size; cost per byte of the larger over the")
        print("smaller (1.00 is flat).")
        stems = []
        for document in shapes:
            stem = document.rsplit("_", 1)[0]
            if stem not in stems:
                stems.append(stem)
        for stem in stems:
            sizes = sorted((d for d in shapes if d.rsplit("_", 1)[0] == stem),
                           key=lambda d: int("".join(c for c in d.rsplit("_", 1)[1] if c.isdigit()) or 0))
            speeds = [value(results, "parse_prepared", d, OURS, "bytes_per_second") for d in sizes]
            cells = "".join(f"{d.rsplit('_', 1)[1]:>6} {(v or 0) / 1e6:8.1f}" for d, v in zip(sizes, speeds))
            growth = ratio(speeds[0], speeds[-1]) if len(speeds) > 1 else None
            print(f"  {stem:16}{cells}   cost per byte {ratio_text(growth)}")
            if growth is not None and growth > 1.5:
                misses.append(f"{stem}: cost per byte grows with size ({growth:.2f})")
        print()

    if misses:
        print("Aims missed:")
        for miss in misses:
            print(f"  {miss}")
    else:
        print("All aims met (peers that reject a document are not counted).")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
