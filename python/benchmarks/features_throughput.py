#!/usr/bin/python3
"""Images per second of ridgekit.features_batch against the `ridgekit
features` command on the same image files, and whether their rows agree.

    features_throughput.py COMMAND IMAGE... [--threads T] [--repeat R]

Each side reads the files, computes the features and returns them (the
command writes its CSV to a temporary file); the best of R runs counts.
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile
import time

import numpy

import ridgekit


def command_run(command, images, threads):
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "features.csv")
        args = [command, "features", "--csv", out]
        if threads is not None:
            args += ["--threads", str(threads)]
        start = time.perf_counter()
        subprocess.run(args + images, check=True, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        with open(out, newline="") as table:
            rows = list(csv.reader(table))[1:]
    return seconds, numpy.array([[int(v) for v in r[1:]] for r in rows], dtype=numpy.int32)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("command")
    parser.add_argument("images", nargs="+")
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--command-threads", action="store_true",
                        help="pass --threads to the command too (when it has the option)")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    best_py = best_cmd = float("inf")
    for _ in range(args.repeat):
        start = time.perf_counter()
        table = ridgekit.features_batch(args.images, threads=args.threads)
        best_py = min(best_py, time.perf_counter() - start)
        seconds, expected = command_run(args.command, args.images,
                                        args.threads if args.command_threads else None)
        best_cmd = min(best_cmd, seconds)
    n = len(args.images)
    same = numpy.array_equal(table, expected)
    print(f"{n} images, Python threads {args.threads}: features_batch {n / best_py:.1f} images/s, "
          f"command {n / best_cmd:.1f} images/s, ratio {best_cmd / best_py:.3f}, rows equal: {same}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
