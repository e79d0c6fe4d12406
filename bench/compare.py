#!/usr/bin/env python3
"""Runs the XML benchmark and prints, per document, our throughput and peak heap use relative to
pugixml, tinyxml2 and libxml2 measured in the same run, then checks the aims:

  parse faster than tinyxml2 and libxml2, and at least half as fast as pugixml
  write at least as fast as pugixml
  peak heap use while parsing no more than twice pugixml's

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
    print("Ratios of ours to each peer (throughput: above 1 means we are faster; peak heap: below 1 means")
    print("we use less). n/a: the peer rejects the document.\n")
    header = f"{'document':16} {'measure':22}" + "".join(f"{p:>10}" for p in PEERS)
    print(header)
    print("-" * len(header))
    for document in documents:
        rows = [
            ("parse throughput", "parse", "bytes_per_second", False),
            ("parse+prepare thrpt", "parse_prepared", "bytes_per_second", False),
            ("write throughput", "write", "bytes_per_second", False),
            ("parse peak heap", "parse", "peak_bytes", True),
        ]
        for label, operation, field, _ in rows:
            ours = value(results, operation, document, OURS, field)
            cells = []
            for peer in PEERS:
                peer_operation = "parse" if operation == "parse_prepared" else operation
                cells.append(ratio(ours, value(results, peer_operation, document, peer, field)))
            print(f"{document:16} {label:22}" + "".join(f"{ratio_text(c):>10}" for c in cells))
        parse = {p: ratio(value(results, "parse", document, OURS, "bytes_per_second"),
                          value(results, "parse", document, p, "bytes_per_second")) for p in PEERS}
        write = ratio(value(results, "write", document, OURS, "bytes_per_second"),
                      value(results, "write", document, "pugixml", "bytes_per_second"))
        memory = ratio(value(results, "parse", document, OURS, "peak_bytes"),
                       value(results, "parse", document, "pugixml", "peak_bytes"))
        checks = [
            ("parse faster than tinyxml2", parse["tinyxml2"], lambda r: r > 1.0),
            ("parse faster than libxml2", parse["libxml2"], lambda r: r > 1.0),
            ("parse at least half of pugixml", parse["pugixml"], lambda r: r >= 0.5),
            ("write at least pugixml", write, lambda r: r >= 1.0),
            ("peak heap at most twice pugixml", memory, lambda r: r <= 2.0),
        ]
        for aim, r, met in checks:
            if r is not None and not met(r):
                misses.append(f"{document}: {aim} (ratio {r:.2f})")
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
