#!/usr/bin/env bash
# Makes a fixed set of jobs with one build of the program, for comparing the files
# two builds write, byte for byte:
#   scripts/job-set.sh build-a /tmp/a && scripts/job-set.sh build-b /tmp/b && diff -r /tmp/a /tmp/b
# Every kind of output is covered: masters, impressions, meta files, every label
# kind, Velkor.conf, the six image types, the six classes, both seed modes, a slice,
# a packed job and an impressions-only job. The program runs in its build directory
# (where its data lies); the console lines are kept without their timings.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
run() {
    local name=$1
    shift
    (cd "$build" && ./velkor "$@" -outdir "$out/$name" >"$out/$name.out" 2>&1) || echo "exit $?" >>"$out/$name.out"
    # Timings and rates differ from run to run.
    sed -i -E 's/[0-9]+\.[0-9]+ s, [0-9.]+ [a-z]+\/s/<time>/; s/\r/\n/g' "$out/$name.out"
    sed -i -E '/remaining|Remaining|%/d' "$out/$name.out"
}
run labelled -num 6 -npd 4 -ni 2 -meta -noise '1 3' -scratch '1 3' -rot 10 -trans 5 -itype png \
    -minutiae iso -masks -manifest -numT 2 -seed 11
run indexed -num 4 -ni 1 -meta -minutiae -seedmode index -seed 5 -numT 2 -noise '0 2'
for type in jpg jpeg bmp png tif tiff; do
    run "type_$type" -num 2 -ni 1 -meta -itype "$type" -seed 7
done
for class in arch tarch right left dloop whirl; do
    run "class_$class" -num 1 -ni 1 -meta -cdist "$class" -seedmode index -seed 21 -itype png
done
run packed -num 5 -npd 2 -ni 2 -meta -minutiae iso -masks -manifest -seedmode index -seed 3 -pack tar -itype png
(cd "$build" && ./velkor -num 10 -ni 1 -meta -manifest -seedmode index -seed 4 -outdir "$out/sliced" -setup >/dev/null 2>&1) || true
run sliced -start 3 -num 4 -ni 1 -meta -manifest -seedmode index -seed 4
run impressions -impr -indir "$out/labelled/Fingerprints" -ni 2 -masks -minutiae -manifest -seed 9 -noise '2 4' \
    -rot 5 -trans 3 -numT 2
# Absolute paths of this run appear in a few files; make them comparable.
grep -rl --null "$out" "$out" | xargs -0 -r sed -i "s#$out#<out>#g"
