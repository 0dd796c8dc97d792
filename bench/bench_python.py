#!/usr/bin/python3
"""Speed of the Python module, in one run (from the build directory):

    PYTHONPATH=python VELKOR_DATA=. /usr/bin/python3 ../bench/bench_python.py [count]

1. Generator.fingerprints with 1 and 2 threads (all labels, the module's default).
2. In-memory generation against the program writing the same fingerprints as PNG
   files (-seedmode index, 2 impressions, -numT 2), both without labels, and with
   minutiae and masks on both sides.
3. FingerprintDataset samples (impressions) per second through a DataLoader with
   0 and 2 workers.

Rates are fingerprints (a master with its 2 impressions) per second, each the best
of a few runs. The threads line also gives the processor seconds the process got
per second: near 2 with two threads on two idle cores, so a ratio below 1.6 with
a figure well under 2 says the machine was busy, not that the threads waited.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import velkor

SETTINGS = dict(seed=7, impressions=2, noise=(1, 1), scratches=(1, 3), rotation=10, translation=5)
OPTIONS = ["-seedmode", "index", "-seed", "7", "-ni", "2", "-noise", "1 1", "-scratch", "1 3", "-rot", "10",
           "-trans", "5", "-itype", "png", "-numT", "2"]
NO_LABELS = dict(minutiae=False, masks=False, fields=False, clean=False)
ALL_LABELS = dict(minutiae=True, masks=True, fields=True, clean=True)
REPEATS = 3


def best_rate(count, run, processors=None):
    """count / the best wall time of a few runs; `processors`, a list, gets the
    processor time per wall second of that run (the cores this process got)."""
    best = float("inf")
    for _ in range(REPEATS):
        started, used = time.perf_counter(), time.process_time()
        run()
        wall = time.perf_counter() - started
        if wall < best:
            best = wall
            if processors is not None:
                processors[:] = [(time.process_time() - used) / wall]
    return count / best


def program_rate(program, count, extra):
    out = tempfile.mkdtemp(prefix="velkor-bench-")

    def run():
        shutil.rmtree(out, ignore_errors=True)
        subprocess.run([program, *OPTIONS, "-start", "1", "-num", str(count), *extra, "-outdir", out],
                       check=True, stdout=subprocess.DEVNULL)

    try:
        return best_rate(count, run)
    finally:
        shutil.rmtree(out, ignore_errors=True)


def dataset_rate(count, workers):
    import torch
    import velkor.torch

    generator = velkor.Generator(**SETTINGS, **ALL_LABELS)
    data = velkor.torch.FingerprintDataset(generator, count=count)

    def run():
        loader = torch.utils.data.DataLoader(data, batch_size=8, num_workers=workers,
                                             collate_fn=velkor.torch.collate)
        for _ in loader:
            pass

    return best_rate(count, run)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 60
    program = os.environ.get("VELKOR_PROGRAM", os.path.abspath("velkor"))
    numbers = range(1, count + 1)

    labelled = velkor.Generator(**SETTINGS, **ALL_LABELS)
    labelled.fingerprints(range(1, 3), threads=2)  # warm: both synthesizers made
    cores1, cores2 = [], []
    one = best_rate(count, lambda: labelled.fingerprints(numbers, threads=1), cores1)
    two = best_rate(count, lambda: labelled.fingerprints(numbers, threads=2), cores2)
    print(f"fingerprints(), all labels:  threads=1 {one:6.1f}/s   threads=2 {two:6.1f}/s   ({two / one:.2f}x; "
          f"processor seconds per second {cores1[0]:.2f} and {cores2[0]:.2f})")

    for name, keywords, extra in (("no labels", NO_LABELS, []),
                                  ("minutiae and masks", dict(minutiae=True, masks=True), ["-minutiae", "-masks"])):
        g = velkor.Generator(**SETTINGS, **keywords)
        g.fingerprints(range(1, 3), threads=2)
        memory = best_rate(count, lambda: g.fingerprints(numbers, threads=2))
        files = program_rate(program, count, extra)
        print(f"{name + ':':20s} in memory (threads=2) {memory:6.1f}/s   program, PNG files (-numT 2) "
              f"{files:6.1f}/s   ({memory / files:.2f}x)")

    samples = 2 * count
    for workers in (0, 2):
        rate = dataset_rate(samples, workers)
        print(f"FingerprintDataset, impressions, all labels, num_workers={workers}: {rate:6.1f} samples/s")


if __name__ == "__main__":
    main()
