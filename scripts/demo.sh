#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Velkor with its data and runs a real job:
# 20 master fingerprints with meta information and two impressions each.
#
# Only the program (with its windows' module) and its data are built, not the tests
# and benchmarks: the configuration is that of scripts/build.sh, so the same build
# directory serves both, and scripts/build.sh later builds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target velkor velkor_data
cd build
./velkor -num 20 -meta -ni 2 -noise '1 3' -scratch '1 3' -rot 10 -trans 5 -numT 2 -itype png -outdir ./demo
echo "Output written to build/demo"
