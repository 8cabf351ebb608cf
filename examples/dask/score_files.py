#!/usr/bin/python3
"""Scores a long list of fingerprint image files on a Dask cluster.

    score_files.py LIST [--scheduler ADDRESS | --workers N] [--model FILE]
                        [--chunk K] [--threads T] [--dpi D] [--svm]

LIST holds one image file name per line; every worker must see the files
under the same names (a shared file system). Prints what `ridgekit score`
prints, in list order: file, TAB, score, TAB, live or artificial; an image
that cannot be scored gets a line "file<TAB>error<TAB>the error text" on the
standard error while the rest are scored, and the exit status is then 1.

Without --scheduler it starts a local cluster of N worker processes (default
2), each scoring with T threads. The list is cut into chunks of K images;
each worker loads the model once and scores its chunks with
Scorer.score_batch.
"""

import argparse
import os
import sys

import ridgekit

_scorers = {}


def score_chunk(files, model, threads, dpi, which):
    """Scores one chunk in a worker: [(file, score or None, error text)]."""
    key = (model, which)
    if key not in _scorers:
        _scorers[key] = ridgekit.Scorer(model)
    scorer = _scorers[key]
    try:
        return [(f, int(s), "") for f, s in zip(files, scorer.score_batch(files, threads=threads, dpi=dpi, model=which))]
    except ridgekit.Error:
        # Some image failed: score the chunk one by one, so only the bad ones are lost.
        results = []
        for f in files:
            try:
                results.append((f, scorer.score(f, dpi=dpi, model=which), ""))
            except (ridgekit.Error, ValueError) as error:
                results.append((f, None, str(error)))
        return results


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("list", help="text file with one image file name per line")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster (default 2)")
    parser.add_argument("--threads", type=int, default=1, help="scoring threads per worker (default 1)")
    parser.add_argument("--chunk", type=int, default=64, help="images per task (default 64)")
    parser.add_argument("--model", default=None, help="model file (default: the bundled default model)")
    parser.add_argument("--dpi", type=int, default=500, help="the images' resolution (default 500)")
    parser.add_argument("--svm", action="store_true", help="score with the file's SVM scorer")
    args = parser.parse_args(argv)
    if args.workers < 1 or args.threads < 1 or args.chunk < 1:
        parser.error("--workers, --threads and --chunk must be at least 1")

    with open(args.list, encoding="utf-8") as listing:
        files = [line.rstrip("\n") for line in listing if line.strip()]
    model = os.path.abspath(args.model) if args.model else ridgekit.default_model_path()
    ridgekit.Scorer(model)  # a bad model or key fails here, before any cluster starts

    from dask.distributed import Client, LocalCluster

    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        chunks = [files[i:i + args.chunk] for i in range(0, len(files), args.chunk)]
        futures = client.map(score_chunk, chunks, model=model, threads=args.threads, dpi=args.dpi,
                             which="svm" if args.svm else "mlp", pure=False)
        failed = 0
        for future in futures:  # in list order
            for name, score, error in future.result():
                if score is None:
                    failed += 1
                    print(f"{name}\terror\t{error}", file=sys.stderr)
                else:
                    print(f"{name}\t{score}\t{'live' if score >= ridgekit.SCORE_THRESHOLD else 'artificial'}")
        sys.stdout.flush()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    if failed:
        print(f"score_files: {failed} of {len(files)} images could not be scored", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
