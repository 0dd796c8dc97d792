#!/usr/bin/env bash
# Checks the installed program and library, as a user gets them, far from the
# build tree:
#  1. `cmake --install` into a temporary prefix: the program runs a small job from /,
#     and examples/ built against the prefix's CMake package (asking for C++14, so
#     the library's C++17 usage requirement must raise it) and, by its pkg-config
#     file, the installed copy of the examples make the same master as the program
#     (examples/one_fingerprint). The Python module from the prefix makes a
#     fingerprint from /. velkor-eval, velkor-sheet and velkor-realism run.
#  2. The Debian package: `cpack -G DEB`, `apt-get install ./velkor_*.deb`, the same
#     job, examples and tools from /, `import velkor` and one fingerprint from / with the
#     system's Python, the manual page found by `man -w`, then the package removed
#     again.
# Needs a finished build in ./build (scripts/build.sh) and root or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
work=$(mktemp -d)
installed=""
cleanup() {
    if [ -n "$installed" ]; then
        $SUDO apt-get remove -y -qq velkor >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "package test: $*"
    exit 1
}

# A small job run from /: 5 masters, 5 impressions, 5 meta files, the job's
# Velkor.conf and the tree's lock file, and the summary line.
run_job() {
    local program=$1 out=$2
    (cd / && "$program" -num 5 -ni 1 -meta -outdir "$out" >"$work/job.log") \
        || { cat "$work/job.log"; fail "$program could not run a job from /"; }
    local files
    files=$(find "$out" -type f | wc -l)
    [ "$files" -eq 17 ] || fail "$program wrote $files files instead of 17 into $out"
    [ -f "$out/.velkor-lock" ] || fail "$program left no lock file in $out"
    grep -q "^ \?5 masters, 5 impressions, 5 meta files in $out, " "$work/job.log" \
        || fail "$program printed no summary line"
}

# examples/ built with find_package(Velkor) from the given prefix (none: the system's),
# asking for C++14 without extensions, and the installed examples' one_fingerprint.cpp
# built by hand with the flags of the pkg-config file; both run from /, and their
# masters must be the program's file, byte for byte.
run_example() {
    local program=$1 name=$2 prefix=${3:-}
    local build="$work/examples-$name" libdir share
    share=$(dirname "$(dirname "$program")")/share/velkor
    cmake -S examples -B "$build" ${prefix:+-DCMAKE_PREFIX_PATH="$prefix"} -DCMAKE_CXX_STANDARD=14 \
        -DCMAKE_CXX_EXTENSIONS=OFF >"$work/examples.log" 2>&1 \
        && cmake --build "$build" >>"$work/examples.log" 2>&1 \
        || { cat "$work/examples.log"; fail "examples/ cannot be built against the $name installation"; }
    if ldd "$build/one_fingerprint" | grep -q -i 'libqt'; then
        fail "one_fingerprint links Qt"
    fi
    (cd / && "$build/one_fingerprint" 7 5 "$work/$name-one.png" >"$work/example.log") \
        || { cat "$work/example.log"; fail "one_fingerprint could not run from /"; }
    (cd / && "$program" -seedmode index -seed 7 -start 5 -num 1 -itype png -outdir "$work/$name-cli" >/dev/null) \
        || fail "$program could not make fingerprint 5"
    cmp -s "$work/$name-one.png" "$work/$name-cli/Fingerprints/fp_1/5.png" \
        || fail "one_fingerprint's master differs from the program's"

    [ -f "$share/examples/one_fingerprint.cpp" ] && [ -f "$share/examples/CMakeLists.txt" ] \
        || fail "the examples are not installed in $share/examples"
    local pc_path flags
    pc_path=$(find "${prefix:-/usr}" -path '*/pkgconfig/velkor.pc' -printf '%h\n' 2>/dev/null | head -1)
    [ -n "$pc_path" ] || fail "no pkg-config file velkor.pc in the $name installation"
    flags=$(PKG_CONFIG_PATH="$pc_path" pkg-config --cflags --libs velkor) || fail "pkg-config cannot read velkor.pc"
    libdir=$(PKG_CONFIG_PATH="$pc_path" pkg-config --variable=libdir velkor)
    # shellcheck disable=SC2086
    g++ -std=c++17 "$share/examples/one_fingerprint.cpp" $flags -o "$work/$name-pc-one" 2>"$work/pc.log" \
        || { cat "$work/pc.log"; fail "one_fingerprint cannot be built with the pkg-config file's flags"; }
    (cd / && LD_LIBRARY_PATH="$libdir" "$work/$name-pc-one" 7 5 "$work/$name-pc-one.png" >"$work/example.log") \
        || { cat "$work/example.log"; fail "one_fingerprint built by pkg-config could not run from /"; }
    cmp -s "$work/$name-pc-one.png" "$work/$name-cli/Fingerprints/fp_1/5.png" \
        || fail "one_fingerprint built by pkg-config differs from the program's master"
}

# The tools beside the program, from /: velkor-sheet draws its sheet, velkor-eval
# evaluates a score file, velkor-realism (where built) answers -h.
run_tools() {
    local program=$1 name=$2 bin
    bin=$(dirname "$program")
    (cd / && env -u VELKOR_DATA "$bin/velkor-sheet" -out "$work/$name-sheet.png" >"$work/tool.log") \
        && [ -s "$work/$name-sheet.png" ] || { cat "$work/tool.log"; fail "velkor-sheet could not draw its sheet from /"; }
    local job="$work/$name-eval"
    mkdir -p "$job"
    printf 'b/1.png a/1.png\nb/2.png a/2.png\n' >"$job/pairs-genuine.txt"
    printf 'a/2.png a/1.png\n' >"$job/pairs-impostor.txt"
    printf 'b/1.png a/1.png 30\nb/2.png a/2.png 5\na/2.png a/1.png 10\n' >"$work/$name-scores.txt"
    (cd / && "$bin/velkor-eval" "$job" "$work/$name-scores.txt" >"$work/tool.log") \
        && grep -q "EER 25.00 %" "$work/tool.log" && [ -s "$work/$name-scores.det.png" ] \
        || { cat "$work/tool.log"; fail "velkor-eval could not evaluate a score file"; }
    if [ -x build/tools/realism_report ]; then
        "$bin/velkor-realism" -h >"$work/tool.log" && grep -q '^usage: velkor-realism' "$work/tool.log" \
            || fail "velkor-realism is not installed or does not answer -h"
    fi
}

# The Python module (its directory on PYTHONPATH, none: the system's) makes
# fingerprint 1 of seed 1 from /, with the installed library and data.
run_python() {
    local name=$1 path=${2:-}
    (cd / && env -u VELKOR_DATA ${path:+PYTHONPATH="$path"} /usr/bin/python3 -c \
        'import velkor; f = velkor.Generator(seed=1, impressions=1).fingerprint(1); assert f.master.shape == (400, 275) and len(f.impressions) == 1; print(velkor.__file__)' \
        >"$work/python.log" 2>&1) || { cat "$work/python.log"; fail "the $name Python module cannot make a fingerprint from /"; }
    case "$(tail -1 "$work/python.log")" in
        "${path:-/usr/lib/python3/dist-packages}/velkor/__init__.py") ;;
        *) cat "$work/python.log"; fail "python3 imported velkor from elsewhere than the $name installation" ;;
    esac
}

# The windows' module is found from the program's own directory: started without
# arguments (offscreen), the program still shows its windows 3 s later, where a
# module it cannot load ends it at once with status 1. A command-line run loads no
# widget library.
check_windows() {
    local program=$1 status=0
    (cd / && QT_QPA_PLATFORM=offscreen timeout 3 "$program" >"$work/windows.log" 2>&1) || status=$?
    [ "$status" -eq 124 ] || { cat "$work/windows.log"; fail "$program did not start its windows (status $status)"; }
    if LD_DEBUG=libs "$program" -h 2>&1 >/dev/null | grep -q 'libQt6Widgets'; then
        fail "$program -h loads Qt's widget library"
    fi
}

version=$(sed -n 's/^project(Velkor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

SECONDS=0
echo "package test: cmake --install into a temporary prefix"
cmake --install build --prefix "$work/prefix" >/dev/null
[ "$("$work/prefix/bin/velkor" --version)" = "Velkor $version" ] || fail "wrong version"
run_job "$work/prefix/bin/velkor" "$work/prefix-job"
check_windows "$work/prefix/bin/velkor"
run_example "$work/prefix/bin/velkor" prefix "$work/prefix"
run_tools "$work/prefix/bin/velkor" prefix
run_python prefix "$work/prefix/lib/python3/dist-packages"

echo "package test: cpack -G DEB"
rm -f build/velkor_*.deb
(cd build && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls build/velkor_"$version"_*.deb)
echo "package test: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

# Every shared library a packaged binary (the program, the windows' module, the
# tools, the library, the Python module) needs comes from the package itself or
# from a package it depends on: a machine that has only the dependencies runs all
# of it (the windows' Qt Widgets among them).
check_dependencies() {
    local depends root binary library path package known
    depends=" $(dpkg-deb -f "$deb" Depends | tr ',|' '  ') "
    known=$(ldconfig -p)
    root="$work/deb-root"
    dpkg-deb -x "$deb" "$root"
    while IFS= read -r binary; do
        [ "$(head -c 4 "$binary" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
        for library in $(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}'); do
            [ -n "$(find "$root" -name "$library" -print -quit)" ] && continue
            path=$(awk -v l="$library" '$1 == l {print $NF; exit}' <<<"$known")
            [ -n "$path" ] || fail "$(basename "$binary") needs $library, which this machine does not have"
            package=$(dpkg -S "$path" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null) ||
                fail "no package holds $path, which $(basename "$binary") needs"
            package=${package%%:*}
            [[ $depends == *" $package "* ]] ||
                fail "$(basename "$binary") needs $library of $package, which the package does not depend on"
        done
    done < <(find "$root/usr/bin" "$root/usr/lib" -type f)
}
check_dependencies
echo "package test: every library the packaged binaries need is a dependency"

echo "package test: apt-get install ./$(basename "$deb")"
installed=yes
$SUDO apt-get install -y -qq "$PWD/$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install failed"; }
[ "$(/usr/bin/velkor -v)" = "Velkor $version" ] || fail "the installed program has the wrong version"
run_job /usr/bin/velkor "$work/package-job"
check_windows /usr/bin/velkor
run_example /usr/bin/velkor package
run_tools /usr/bin/velkor package
run_python package

if [ -e /usr/share/man/man1/velkor.1.gz ]; then
    man -w velkor >/dev/null || fail "man -w does not find the manual page"
elif grep -rqs 'path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
    # Minimal systems tell dpkg to leave manual pages out: check the package instead.
    echo "package test: this system drops manual pages on installation; checking the package's contents"
    dpkg-deb -c "$deb" | grep -q '/usr/share/man/man1/velkor.1.gz$' || fail "the package has no manual page"
else
    fail "the manual page was not installed"
fi

echo "package test: apt-get remove velkor"
$SUDO apt-get remove -y -qq velkor >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove failed"; }
installed=""
[ ! -e /usr/bin/velkor ] && [ ! -e /usr/bin/velkor-eval ] && [ ! -e /usr/share/velkor ] && [ ! -e /usr/include/velkor ] \
    && [ ! -e /usr/lib/python3/dist-packages/velkor ] \
    && [ -z "$(find /usr/lib -maxdepth 3 -name velkor-windows.so)" ] \
    || fail "files left after removing the package"
echo "package test: passed in $SECONDS s"
