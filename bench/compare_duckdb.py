#!/usr/bin/env python3
"""Loading 5 years of 1-minute candles: `orvex-cli load` against DuckDB's read_csv.

Usage: bench/compare_duckdb.py [--build DIR] [--runs N]

Writes the generated 5-year file (2019 to 2023, the one run_bench and load_bench use) with
DIR/bin/bench_inputs into DIR/bench-data/, installs DuckDB's Node.js package into
DIR/bench-duckdb/ with npm when it is not there yet (only this script installs it), then runs
the two whole processes alternately, N times each after one warm-up, and prints the medians of
wall time, processor time and peak memory (the kernel's own accounting of each finished
process), the ratio of the medians, and the peak memory of the load against the memory of the
columns themselves (8 bytes for the time and 8 for each of the five numbers of a row).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

DUCKDB_PACKAGE = "@duckdb/node-api@1.5.6-r.1"
HERE = os.path.dirname(os.path.abspath(__file__))
COLUMN_BYTES_PER_ROW = 8 * 6


def install_duckdb(prefix):
    if not os.path.isdir(os.path.join(prefix, "node_modules", "@duckdb", "node-api")):
        os.makedirs(prefix, exist_ok=True)
        subprocess.run(["npm", "install", "--no-save", "--no-audit", "--no-fund", "--prefix",
                        prefix, DUCKDB_PACKAGE], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(prefix, "node_modules")


def run(argv, env=None, keep_output=False):
    """One whole process: wall seconds, processor seconds, peak MB and its output."""
    out_path = "/tmp/compare_duckdb_%d.out" % os.getpid()
    with open(out_path, "wb") as out, open(os.devnull, "wb") as null:
        start = time.monotonic()
        pid = os.posix_spawn(argv[0], argv, env or os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1),
                                           (os.POSIX_SPAWN_DUP2, null.fileno(), 2)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.monotonic() - start
    with open(out_path, "rb") as f:
        output = f.read().decode() if keep_output else ""
    os.remove(out_path)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(argv))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, output


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    data = os.path.join(build, "bench-data")
    prices = os.path.join(data, "xauusd_m1.csv")
    if not os.path.exists(prices):
        os.makedirs(data, exist_ok=True)
        subprocess.run([os.path.join(build, "bin", "bench_inputs"), "prices", prices], check=True)
    env = dict(os.environ, NODE_PATH=install_duckdb(os.path.join(build, "bench-duckdb")))
    node = subprocess.run(["which", "node"], check=True, capture_output=True,
                          text=True).stdout.strip()

    ours = [os.path.join(build, "bin", "orvex-cli"), "load", prices]
    duckdb = [node, os.path.join(HERE, "duckdb_read_csv.cjs"), prices]
    rows = json.loads(run(ours, keep_output=True)[3])["rows"]
    duckdb_rows = int(run(duckdb, env, keep_output=True)[3])
    if duckdb_rows != rows:
        sys.exit("the two read %d and %d rows" % (rows, duckdb_rows))

    figures = {"orvex-cli load": [], "duckdb read_csv": []}
    for _ in range(args.runs):
        figures["orvex-cli load"].append(run(ours))
        figures["duckdb read_csv"].append(run(duckdb, env))
    medians = {name: [statistics.median(r[i] for r in runs) for i in range(3)]
               for name, runs in figures.items()}

    size_mb = os.path.getsize(prices) / 1e6
    columns_mb = rows * COLUMN_BYTES_PER_ROW / (1024.0 * 1024.0)
    print("file: %s, %.1f MB, %d rows; columns %.1f MiB; %d runs each, medians"
          % (prices, size_mb, rows, columns_mb, args.runs))
    print("%-16s %9s %9s %10s" % ("", "wall s", "cpu s", "peak MiB"))
    for name, (wall, cpu, peak) in medians.items():
        print("%-16s %9.3f %9.3f %10.1f" % (name, wall, cpu, peak))
    ours_m, duck_m = medians["orvex-cli load"], medians["duckdb read_csv"]
    print("load over duckdb: wall %.2f, cpu %.2f, peak memory %.2f"
          % (ours_m[0] / duck_m[0], ours_m[1] / duck_m[1], ours_m[2] / duck_m[2]))
    print("load peak memory over the columns: %.2f" % (ours_m[2] / columns_mb))


if __name__ == "__main__":
    main()
