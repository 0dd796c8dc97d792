#!/usr/bin/env bash
# The speed figures in one run, from a built tree (scripts/build.sh): ridge growth
# against its reference, start-up against reading the bank's files, one impression
# and its encoding, whole jobs through the coordinator, the cost of whole-file
# writing and of the labels, then the end-to-end job as a user runs it,
#   velkor -num 2000 -ni 2 -meta -itype png|jpg -numT 2
# timed from a warm file cache (one run first, unmeasured), in fingerprints (a
# master with its two impressions) per second, and the Python module's rates
# (bench/bench_python.py) when it is built.
#
#   scripts/bench.sh [number of fingerprints of the end-to-end job, default 2000]
set -euo pipefail
cd "$(dirname "$0")/../build"
count=${1:-2000}
cmake --build . -j"$(nproc)" >/dev/null

summary() { "$@" --benchmark_format=console 2>/dev/null | sed -n '/^$/,$p'; }

echo "== Ridge growth"
summary bench/bench_ridge_growth
echo "== Start-up"
summary bench/bench_filter_bank
echo "== Impressions (processor time per stage and per whole impression, one thread)"
bench/bench_impressions --benchmark_filter='Encoding|Impression|Master' 2>/dev/null | grep -E '^BM_'
echo "== Whole-file writing (per fingerprint's files)"
bench/bench_file_output 2>/dev/null | grep -E '^BM_'
echo "== Jobs through the coordinator"
summary bench/bench_jobs

echo "== End to end: $count fingerprints, 2 impressions each, meta files, 2 threads"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for type in png jpg; do
    ./velkor -num "$count" -ni 2 -meta -itype "$type" -numT 2 -outdir "$out/warm" >/dev/null
    rm -rf "$out/warm"
    start=$(date +%s.%N)
    ./velkor -num "$count" -ni 2 -meta -itype "$type" -numT 2 -outdir "$out/$type" >/dev/null
    end=$(date +%s.%N)
    rm -rf "${out:?}/$type"
    awk -v s="$start" -v e="$end" -v n="$count" -v t="$type" \
        'BEGIN { printf "  %s: %.2f s wall, %.0f fingerprints/s (%.0f images/s)\n", t, e - s, n / (e - s), 3 * n / (e - s) }'
done

if [ -d python/velkor ]; then
    echo "== Python module"
    PYTHONPATH=python VELKOR_DATA=. VELKOR_PROGRAM="$PWD/velkor" /usr/bin/python3 ../bench/bench_python.py
fi
