#!/usr/bin/env bash
# Builds the fuzzers (clang's libFuzzer, with AddressSanitizer and
# UndefinedBehaviorSanitizer) into fuzz/out: only the sources each one needs are
# compiled, instrumented; the system libraries are linked as they are.
#   fuzz/build.sh             (FUZZ_OUT=<dir>: another output directory)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${FUZZ_OUT:-fuzz/out}
mkdir -p "$out/gen"
version=$(sed -n 's/^project(Velkor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed "s/@PROJECT_VERSION@/$version/" Sources/common/velkor_version.h.in > "$out/gen/velkor_version.h"

CXX=${CXX_FUZZ:-clang++}
flags=(-std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer
       -ISources/common -ISources/jobs -ISources/jobs/internal -ISources/cli -ISources/Noise -ISources/master -ISources/formats
       -I"$out/gen" $(pkg-config --cflags Qt6Core Qt6Xml opencv4 libpng libjpeg libtiff-4 zlib libdeflate))
libs=($(pkg-config --libs Qt6Core Qt6Xml opencv4 libpng libjpeg libtiff-4 zlib libdeflate))

formats=(Sources/common/image_format.cpp Sources/common/png_format.cpp Sources/common/jpeg_format.cpp
         Sources/common/bmp_format.cpp Sources/common/tiff_format.cpp Sources/common/netpbm_format.cpp)
common=(Sources/common/number_text.cpp Sources/common/run_settings.cpp Sources/common/capture_presets.cpp Sources/common/settings_schema.cpp
        Sources/common/settings_validation.cpp Sources/common/stage_options.cpp Sources/common/option_values.cpp Sources/common/file_output.cpp "${formats[@]}")
settings=("${common[@]}" Sources/jobs/config_file.cpp)

build() {
    local name=$1
    shift
    echo "Building $out/$name"
    "$CXX" "${flags[@]}" "fuzz/$name.cpp" "$@" "${libs[@]}" -o "$out/$name"
}

build fuzz_command_line "${settings[@]}" Sources/cli/command_line.cpp
build fuzz_settings_parse "${settings[@]}"
build fuzz_settings_merge "${settings[@]}"
build fuzz_input_image Sources/jobs/input_image.cpp "${formats[@]}"
