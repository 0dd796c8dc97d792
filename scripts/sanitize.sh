#!/usr/bin/env bash
# Builds the program and the core tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into ./build-sanitize, runs those tests and one real
# job of each kind (fingerprints with every label, a packed job, impressions
# only). The sanitizers write their reports to files (the program sends standard
# error nowhere); any report, or any failure, fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-sanitize
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
tests=(test_number_text test_command_line test_config_file test_input_image test_hostile_inputs
       test_impression_worker test_jobs test_natural_ridges)
cmake --build "$dir" -j"$(nproc)" --target velkor velkor_data "${tests[@]}"

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
# Leaks of the libraries at exit are not what this run looks for.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
export QT_QPA_PLATFORM=offscreen
status=0
# Each test program runs whole, from the build directory where the data lives.
for t in "${tests[@]}"; do
    if ! (cd "$dir" && "./tests/$t" --gtest_brief=1 >"$reports/$t.log" 2>&1); then
        echo "Failed under the sanitizers: $t"
        tail -40 "$reports/$t.log"
        status=1
    fi
done

jobs=$(mktemp -d)
trap 'rm -rf "$reports" "$jobs"' EXIT
run_job() {
    if ! (cd "$dir" && ./velkor "$@" >"$reports/job.log"); then
        echo "Failed under the sanitizers: Velkor $*"
        cat "$reports/job.log"
        status=1
    fi
}
run_job -num 6 -numT 2 -ni 2 -meta -minutiae iso -masks -manifest -seedmode index -outdir "$jobs/labels"
run_job -num 4 -numT 2 -ni 1 -npd 2 -pack tar -outdir "$jobs/packed"
run_job -num 4 -numT 2 -ni 1 -ridges natural -minutiae -fields -outdir "$jobs/natural"
run_job -verify "$jobs/packed" -deep
run_job -impr -indir "$jobs/labels/Fingerprints" -ni 2 -numT 2 -minutiae -masks -manifest -outdir "$jobs/impressions"

if ls "$reports"/asan* "$reports"/ubsan* >/dev/null 2>&1; then
    echo "Sanitizer reports:"
    cat "$reports"/asan* "$reports"/ubsan* 2>/dev/null | head -200
    status=1
fi
[ "$status" -eq 0 ] && echo "Sanitizers: no reports"
exit "$status"
