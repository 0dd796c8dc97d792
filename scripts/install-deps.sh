#!/usr/bin/env bash
# Installs the Debian 12 packages Velkor needs to build, test, package and benchmark
# (dpkg-dev computes the package's dependencies, man-db finds its manual page).
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
    build-essential cmake ninja-build \
    libopencv-dev qt6-base-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    xvfb xauth dpkg-dev man-db >/dev/null
