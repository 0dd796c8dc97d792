#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything, checks that the core
# compiles for a processor other than x86, runs the test suite, then installs the
# program as a user would and runs it (scripts/package-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
scripts/check-portable.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
cd ..
scripts/package-test.sh
