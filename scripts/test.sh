#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything, checks that the core
# compiles for a processor other than x86, runs the test suite, then installs the
# program as a user would and runs it (scripts/package-test.sh). In CI (CI=true)
# it also runs the core tests and a job of each kind built with the address and
# undefined-behaviour sanitizers (scripts/sanitize.sh, about 15 minutes on two
# cores) and each fuzzer for 60 seconds (fuzz/run.sh); any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
scripts/check-portable.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
cd ..
scripts/package-test.sh
if [ "${CI:-}" = "true" ]; then
    scripts/sanitize.sh
    fuzz/run.sh 60
fi
