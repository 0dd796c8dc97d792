#!/usr/bin/env bash
# Installs the Debian 12 packages Velkor needs to build, test and benchmark (and the
# fingerprint library the realism report measures with).
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
    build-essential cmake ninja-build \
    libopencv-dev qt6-base-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    libpng-dev libjpeg-dev libtiff-dev zlib1g-dev \
    libfprint-2-dev libglib2.0-dev pkg-config \
    xvfb xauth >/dev/null
