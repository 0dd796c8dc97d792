#!/usr/bin/env bash
# Checks that the core's sources compile for a processor other than x86 (64-bit
# ARM): a syntax check by clang with the host's OpenCV and Qt headers and the ARM
# C and C++ library headers (Debian's cross packages), no link and no run. The
# x86 kernels are left out, as the build leaves them out there; nothing else may
# need an x86 header.
set -euo pipefail
cd "$(dirname "$0")/.."

target=aarch64-linux-gnu
x86_only='/ridge_kernel_avx2\.cpp$|/ridge_kernel_avx512\.cpp$'

command -v clang++ >/dev/null || { echo "check-portable: clang++ is missing (scripts/install-deps.sh)"; exit 1; }
[ -d /usr/$target/include ] || { echo "check-portable: the $target library headers are missing (scripts/install-deps.sh)"; exit 1; }

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT

flags=(--target=$target -fsyntax-only -std=c++20 -fPIC -Iinclude)
for dir in $(find Sources -type d -not -path 'Sources/Gui*'); do
    flags+=(-I"$dir")
done
# Headers the build generates (the version), from the build tree.
for header in $(find build/Sources -name '*.h' -not -path '*_autogen*' 2>/dev/null); do
    flags+=(-I"$(dirname "$header")")
done
# The headers of libarchive and of the image format libraries (libpng, libjpeg,
# libtiff, zlib, libdeflate) lie among the host's own; only they are borrowed (the
# configuration headers of libjpeg and libtiff hold no types that differ between
# these two 64-bit processors).
mkdir "$log/include"
ln -s /usr/include/archive.h /usr/include/archive_entry.h /usr/include/jpeglib.h /usr/include/jmorecfg.h \
    /usr/include/jerror.h /usr/include/x86_64-linux-gnu/jconfig.h \
    /usr/include/png.h /usr/include/pngconf.h /usr/include/pnglibconf.h /usr/include/zlib.h /usr/include/zconf.h /usr/include/libdeflate.h \
    /usr/include/x86_64-linux-gnu/tiffio.h /usr/include/x86_64-linux-gnu/tiff.h \
    /usr/include/x86_64-linux-gnu/tiffconf.h /usr/include/x86_64-linux-gnu/tiffvers.h "$log/include/"
flags+=(-isystem "$log/include")
for flag in $(pkg-config --cflags opencv4 Qt6Core Qt6Xml); do
    case "$flag" in
        -I*) flags+=(-isystem "${flag#-I}") ;;
        *) flags+=("$flag") ;;
    esac
done

sources=$(find Sources -name '*.cpp' -not -path 'Sources/Gui/*' -not -name main.cpp | grep -Ev "$x86_only" | sort)
count=$(echo "$sources" | wc -l)
export log
check_one() {
    local source=$1; shift
    local out="$log/$(echo "$source" | tr / _).txt"
    clang++ "$@" "$source" >"$out" 2>&1 || echo "$source" >>"$out.failed"
}
export -f check_one
echo "$sources" | xargs -P"$(nproc)" -I{} bash -c 'check_one "$@"' _ {} "${flags[@]}"
if ls "$log"/*.failed >/dev/null 2>&1; then
    for failed in "$log"/*.failed; do
        echo "check-portable: $(cat "$failed") does not compile for $target:"
        head -20 "${failed%.failed}"
    done
    echo "check-portable: failed"
    exit 1
fi
echo "check-portable: $count core sources compile for $target"
