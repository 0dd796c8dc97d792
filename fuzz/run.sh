#!/usr/bin/env bash
# Builds the fuzzers, makes their seed corpora and runs each for a while.
#   fuzz/run.sh [seconds per fuzzer, default 60; 0: no time limit]
#   FUZZ_RUNS=10000000 fuzz/run.sh 0     each fuzzer for ten million executions
# The settings file has two fuzzers: settings_parse (the reader, fast) and
# settings_merge (the merge writer and the reading back of what it wrote).
# A fuzzer that finds a crash or a broken promise leaves the input in fuzz/out
# (crash-*) and the script fails. The corpora grow in fuzz/out/corpus between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
runs=${FUZZ_RUNS:--1}
fuzz/build.sh
out=${FUZZ_OUT:-fuzz/out}
clang++ -std=c++20 -O1 fuzz/make_corpus.cpp $(pkg-config --cflags --libs opencv4) -o "$out/make_corpus"
"$out/make_corpus" "$out/corpus"
# The library's messages about damaged pictures are not findings.
# Short stack traces for the allocations and a small quarantine: several times
# the executions per second, the same findings for the reads and writes.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:malloc_context_size=2:quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for name in command_line settings_parse settings_merge input_image; do
    echo "Fuzzing $name for $seconds s (0: no limit), $runs runs (-1: no limit)"
    # -close_fd_mask=2: the decoders' own warnings on standard error are not kept
    # (the sanitizers' and the fuzzer's reports are).
    fuzzerStatus=0
    (cd "$out" && "./fuzz_$name" -max_total_time="$seconds" -runs="$runs" -close_fd_mask=2 -print_final_stats=1 \
         -artifact_prefix="./$name-" "corpus/$name" >"$name.log" 2>&1) || fuzzerStatus=$?
    grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|ERROR|SUMMARY|Done' "$out/$name.log" || true
    if [ "$fuzzerStatus" -ne 0 ] || ls "$out/$name-"* >/dev/null 2>&1; then
        echo "Fuzzer $name failed (status $fuzzerStatus): $(ls "$out/$name-"* 2>/dev/null)"
        tail -30 "$out/$name.log"
        status=1
    fi
done
exit $status
