#!/usr/bin/env bash
# The speed figures in one run, from a built tree (scripts/build.sh), each beside
# the same figure of another build when one is given (an earlier commit built in
# its own worktree, Release):
#
#   scripts/bench.sh [fingerprints of the end-to-end job, default 2000] [other build directory]
#
# First the figures side by side:
#   velkor -h and an empty job (velkor -num 0), wall time, median of 10 runs;
#   the shared libraries velkor -h loads;
#   one PNG impression and one master, processor time (bench/bench_impressions);
#   the end-to-end job as a user runs it,
#     velkor -num N -ni 2 -meta -itype png -numT 2
#   timed as a whole process from a warm file cache (one run first, unmeasured),
#   median of 3, in fingerprints (a master with its two impressions) per second,
#   with its processor time per fingerprint and its largest resident memory;
#   memory per worker: (largest resident memory of that job - that of the empty
#   job) / 2, and what one more worker costs: a 300-fingerprint job with 2
#   threads against the same with 1; the largest resident memory of a packed job
#   of 1000 fingerprints in one tar file (-pack tar -npd 1000).
# Then this build's detail: ridge growth against its reference, start-up, the
# impression's steps, PNG settings, whole-file writing, jobs through the coordinator.
# The machine's load (uptime) is printed at the start and the end: the figures mean
# most on a machine that builds nothing else.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-2000}
other=${2:-}
[ -z "$other" ] || other=$(cd "$other" && pwd)
cd "$root/build"
cmake --build . -j"$(nproc)" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "load: $(uptime | sed 's/.*load average/load average/')"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Wall time in ms of a command, median of n runs, in the build directory $1.
wall_ms() {
    local dir=$1 n=$2
    shift 2
    for _ in $(seq "$n"); do
        local start end
        start=$(date +%s%N)
        (cd "$dir" && "$@" >/dev/null 2>&1) || true
        end=$(date +%s%N)
        echo $(((end - start) / 1000))
        rm -rf "$out/empty"
    done | median | awk '{ printf "%.1f", $1 / 1000 }'
}

libraries() {
    rm -f "$out"/ld.*
    (cd "$1" && LD_DEBUG=libs LD_DEBUG_OUTPUT="$out/ld" ./velkor -h >/dev/null 2>&1) || true
    cat "$out"/ld.* | grep -c 'calling init: /' || true
}

# Processor time in ms of one benchmark of bench_impressions (its unit is ms).
cpu_ms() {
    (cd "$1" && bench/bench_impressions --benchmark_filter="^$2\$" --benchmark_format=csv 2>/dev/null) |
        awk -F, -v name="\"$2\"" '$1 == name && $5 == "ms" { printf "%.2f", $4 }'
}

# The end-to-end job: "fingerprints/s cpu-ms-per-fingerprint max-rss-MiB", median
# of 3 runs each.
end_to_end() {
    local dir=$1 rates=() cpus=() rss=()
    (cd "$dir" && ./velkor -num "$count" -ni 2 -meta -itype png -numT 2 -outdir "$out/warm" >/dev/null 2>&1) || true
    rm -rf "$out/warm"
    for _ in 1 2 3; do
        local start end
        start=$(date +%s%N)
        (cd "$dir" && /usr/bin/time -f '%U %S %M' -o "$out/time" \
            ./velkor -num "$count" -ni 2 -meta -itype png -numT 2 -outdir "$out/job" >/dev/null 2>&1) || true
        end=$(date +%s%N)
        rm -rf "$out/job"
        rates+=("$(awk -v t=$((end - start)) -v n="$count" 'BEGIN { print n / (t / 1e9) }')")
        cpus+=("$(awk -v n="$count" '{ print ($1 + $2) * 1000 / n }' "$out/time")")
        rss+=("$(awk '{ print $3 / 1024 }' "$out/time")")
    done
    printf '%s %s %s\n' "$(printf '%s\n' "${rates[@]}" | median)" "$(printf '%s\n' "${cpus[@]}" | median)" \
        "$(printf '%s\n' "${rss[@]}" | median)"
}

# Largest resident memory in MiB of a shorter job (300 fingerprints) with 1 and
# with 2 threads: "rss1 rss2". Their difference is what one more worker costs;
# (job - empty job) / 2 also holds what the first fingerprints load once for all
# workers (the filter bank's pages, the tables made on first use).
worker_rss() {
    local dir=$1 t result=()
    for t in 1 2; do
        (cd "$dir" && /usr/bin/time -f '%M' -o "$out/time" \
            ./velkor -num 300 -ni 2 -meta -itype png -numT "$t" -outdir "$out/workers" >/dev/null 2>&1) || true
        rm -rf "$out/workers"
        result+=("$(awk '{ print $1 / 1024 }' "$out/time")")
    done
    echo "${result[@]}"
}

# Largest resident memory in MiB of a packed job whose 1000 fingerprints go into one
# tar file: its shard is streamed to disk, so it stays near a loose job's.
packed_rss() {
    (cd "$1" && /usr/bin/time -f '%M' -o "$out/time" ./velkor -num 1000 -npd 1000 -ni 2 -meta -itype png \
        -pack tar -seedmode index -numT 2 -outdir "$out/packed" >/dev/null 2>&1) || true
    rm -rf "$out/packed"
    awk '{ print $1 / 1024 }' "$out/time"
}

empty_rss() {
    (cd "$1" && /usr/bin/time -f '%M' -o "$out/time" ./velkor -num 0 -outdir "$out/empty" >/dev/null 2>&1) || true
    rm -rf "$out/empty"
    awk '{ print $1 / 1024 }' "$out/time"
}

figures() {
    local dir=$1
    local help empty libs impression master e2e rssEmpty
    help=$(wall_ms "$dir" 10 ./velkor -h)
    empty=$(wall_ms "$dir" 10 ./velkor -num 0 -outdir "$out/empty")
    libs=$(libraries "$dir")
    impression=$(cpu_ms "$dir" BM_Impression/0)
    master=$(cpu_ms "$dir" BM_Master)
    e2e=$(end_to_end "$dir")
    rssEmpty=$(empty_rss "$dir")
    echo "$help $empty $libs $impression $master $e2e $rssEmpty $(worker_rss "$dir") $(packed_rss "$dir")"
}

echo "== Figures side by side (this build: $root/build${other:+; other: $other})"
read -r h e l i m rate cpu rss re w1 w2 p <<<"$(figures "$root/build")"
if [ -n "$other" ]; then
    read -r h0 e0 l0 i0 m0 rate0 cpu0 rss0 re0 w10 w20 p0 <<<"$(figures "$other")"
else
    h0=- e0=- l0=- i0=- m0=- rate0=- cpu0=- rss0=- re0=- w10=- w20=- p0=-
fi
row() { printf '  %-52s %12s %12s\n' "$1" "$2" "$3"; }
worker() { [ "$1" = - ] && echo - || awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (a - b) / 2 }'; }
fixed() { [ "$1" = - ] && echo - || awk -v v="$1" -v d="$2" 'BEGIN { printf "%.*f", d, v }'; }
row "" "this build" "other"
row "velkor -h, ms (median of 10)" "$h" "$h0"
row "empty job (velkor -num 0), ms (median of 10)" "$e" "$e0"
row "shared libraries loaded by velkor -h" "$l" "$l0"
row "one PNG impression, processor ms" "$i" "$i0"
row "one master, processor ms" "$m" "$m0"
row "end to end, fingerprints/s ($count, png, meta, 2 threads)" "$(fixed "$rate" 1)" "$(fixed "$rate0" 1)"
row "end to end, processor ms per fingerprint" "$(fixed "$cpu" 2)" "$(fixed "$cpu0" 2)"
row "end to end, largest resident memory, MiB" "$(fixed "$rss" 1)" "$(fixed "$rss0" 1)"
row "memory per worker, MiB ((job - empty job) / 2)" "$(worker "$rss" "$re")" "$(worker "$rss0" "$re0")"
more() { [ "$1" = - ] && echo - || awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }
row "memory of one more worker, MiB (300 fingerprints, 2 - 1 threads)" "$(more "$w2" "$w1")" "$(more "$w20" "$w10")"
row "packed job, largest resident memory, MiB (-pack tar -npd 1000)" "$(fixed "$p" 1)" "$(fixed "${p0:--}" 1)"

summary() { "$@" --benchmark_color=false 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | grep -vE '^-+$|^Benchmark '; }

echo "== Ridge growth"
summary bench/bench_ridge_growth
echo "== Start-up"
summary bench/bench_filter_bank
echo "== Impressions (processor time per stage and per whole impression, one thread)"
bench/bench_impressions 2>/dev/null | grep -E '^BM_'
echo "== PNG settings (master and impression)"
bench/bench_image_formats 2>/dev/null | grep -E '^BM_'
echo "== Whole-file writing (per fingerprint's files)"
bench/bench_file_output 2>/dev/null | grep -E '^BM_'
echo "== Jobs through the coordinator"
summary bench/bench_jobs
echo "== Captures from the skin (one impression without a sensor and with each, the finger's skin, the parts)"
summary bench/bench_skin_capture
echo "== The former sensor model (sensor_lab's; the program captures from the skin)"
summary bench/bench_sensor

if [ -d python/velkor ]; then
    echo "== Python module"
    PYTHONPATH=python VELKOR_DATA=. VELKOR_PROGRAM="$PWD/velkor" /usr/bin/python3 ../bench/bench_python.py
fi
echo "load: $(uptime | sed 's/.*load average/load average/')"
