#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Velkor with its data and runs a real job:
# 20 master fingerprints with meta information and two impressions each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
./velkor -num 20 -meta -ni 2 -noise '1 3' -scratch '1 3' -rot 10 -trans 5 -numT 2 -itype png -outdir ./demo
echo "Output written to build/demo"
