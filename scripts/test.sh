#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything, checks that the core
# compiles for a processor other than x86 and runs the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
scripts/check-portable.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
