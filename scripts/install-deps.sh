#!/usr/bin/env bash
# Installs the Debian 12 packages Velkor needs to build, test, package and
# benchmark: the image libraries' headers (the resolution tests read the files back
# with them), the fingerprint library the measuring tools and tests compare with,
# clang with the 64-bit ARM library headers for scripts/check-portable.sh and
# its fuzzing and sanitizer runtimes for fuzz/run.sh, dpkg-dev
# (computes the package's dependencies), man-db (finds its manual page), libarchive
# for the tar shards of packed jobs, and the Slurm daemons with munge, which the
# cluster test starts on localhost (the packages' own services stay off), and for
# the Python module pybind11 and numpy, with PyTorch, pytest and Pillow (an
# independent PNG reader) for its tests and example, and matplotlib, with which
# velkor-eval draws its DET plots and score histograms.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
    build-essential cmake ninja-build \
    libopencv-dev qt6-base-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    libpng-dev libjpeg-dev libtiff-dev zlib1g-dev libdeflate-dev \
    libfprint-2-dev libglib2.0-dev pkg-config \
    libarchive-dev slurm-wlm munge \
    xvfb xauth dpkg-dev man-db \
    python3-dev pybind11-dev python3-numpy python3-torch python3-pytest python3-pil python3-matplotlib \
    clang libclang-rt-14-dev libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross >/dev/null
