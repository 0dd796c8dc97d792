#!/usr/bin/env bash
# Makes a Velkor database on a Slurm cluster: one job array whose tasks each make
# one slice of the database into one shared tree, and a last job that verifies the
# tree once every task has ended.
#
#   scripts/slurm/submit.sh OUTDIR TOTAL TASKS [velkor options]
#
# OUTDIR (on a file system every node sees) gets the job's Velkor.conf, written
# here once, with index seeds (so fingerprint n is the same whichever task makes it)
# and the seed drawn here once when the options give none. Task i of TASKS then runs
#   velkor -cfg OUTDIR/Velkor.conf -outdir OUTDIR -start S -num N -numT C -keep
# for its slice: a task that Slurm requeues (pre-emption, a failed node) starts
# again and passes over the fingerprints it had finished. The options pass through
# to the job (-ni, -meta, -itype, -noise, -scratch, -rot, -trans, -cdist, -npd, -seed,
# -start for the first number, -pack tar); -num, -outdir and -numT come from the
# arguments and the environment.
#
# A packed job (-pack tar) is split at directory bounds, so each tar file is made
# by one task; TASKS is lowered to the number of directories when it exceeds it.
#
# Given an OUTDIR that holds a job's Velkor.conf already and no options, the job is
# submitted again: its tasks make only what is missing.
#
#   scripts/slurm/submit.sh --missing OUTDIR
#
# submits again only the tasks of the array that made OUTDIR (its record,
# OUTDIR/Velkor-array.conf) whose fingerprints velkor -verify finds missing or
# damaged, and a last job that verifies the tree.
#
# Environment:
#   VELKOR              the program (default: build/velkor of this source tree); its
#                       directory is the run directory with the data it reads and
#                       must be visible on the nodes
#   CPUS_PER_TASK       --cpus-per-task of each task, and its worker threads (default 1)
#   VELKOR_LOG_DIR      where Slurm writes the tasks' output (default: the current directory)
#   VELKOR_SBATCH_ARGS  further sbatch options for both jobs, e.g. "--partition=cpu --time=2:00:00"
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
usage() {
    echo "Usage: $0 OUTDIR TOTAL TASKS [velkor options]"
    echo "       $0 --missing OUTDIR"
    exit 2
}
velkor=$(realpath -m "${VELKOR:-$here/../../build/velkor}")
cpus=${CPUS_PER_TASK:-1}
logdir=$(realpath -m "${VELKOR_LOG_DIR:-$PWD}")
read -r -a sbatchArgs <<< "${VELKOR_SBATCH_ARGS:-}"

# The array's tasks and the last job; the array's indices are "0-3" or "1,3".
submit_jobs() {
    local indices=$1
    array=$(sbatch --parsable --job-name=velkor --array="$indices" --cpus-per-task="$cpus" --requeue \
        --open-mode=append --output="$logdir/velkor-%A_%a.out" "${sbatchArgs[@]}" \
        "$here/array_task.sh" "$velkor" "$outdir" "$first" "$total" "$tasks" "$unit")
    array=${array%%;*}
    verify=$(sbatch --parsable --job-name=velkor-verify --dependency=afterany:"$array" \
        --output="$logdir/velkor-verify-%j.out" "${sbatchArgs[@]}" \
        "$here/verify_job.sh" "$velkor" "$outdir")
    verify=${verify%%;*}
}

if [ "${1:-}" = --missing ]; then
    (( $# == 2 )) || usage
    outdir=$(realpath -m "$2")
    [ -x "$velkor" ] || { echo "Error: no program at $velkor (set VELKOR)"; exit 1; }
    record=$outdir/Velkor-array.conf
    [ -f "$record" ] || { echo "Error: $record is missing: $outdir was not made by this script"; exit 2; }
    value() { sed -n "s/^$1 \([0-9]*\)$/\1/p" "$record" | head -n 1; }
    tasks=$(value tasks) unit=$(value unit) first=$(value first) total=$(value total)
    report=$("$velkor" -verify "$outdir") && { echo "Nothing is missing in $outdir"; exit 0; }
    # "Array tasks that made them (of 4): 1, 3-5; ..." gives the indices 1,3-5.
    indices=$(printf '%s\n' "$report" | sed -n 's/^Array tasks that made them (of [0-9]*): \([0-9, -]*\);.*/\1/p' |
        tr -d ' ')
    [ -n "$indices" ] || { printf '%s\n' "$report"; echo "Error: velkor -verify names no task of the array"; exit 1; }
    mkdir -p "$logdir"
    submit_jobs "$indices"
    echo "Submitted job array $array (tasks $indices of $tasks) and verification job $verify for the missing fingerprints of $outdir"
    exit 0
fi

(( $# >= 3 )) || usage
outdir=$(realpath -m "$1")
total=$2
tasks=$3
shift 3
[[ $total =~ ^[0-9]+$ && $total -ge 1 && $tasks =~ ^[0-9]+$ && $tasks -ge 1 ]] || usage
[ -x "$velkor" ] || { echo "Error: no program at $velkor (set VELKOR)"; exit 1; }

seedGiven=0
for option in "$@"; do
    case $option in
        -num|-outdir|-numT|-keep|-setup|-resume|-verify)
            echo "Error: $option is set by this script (TOTAL, OUTDIR, CPUS_PER_TASK)"
            exit 2 ;;
        -seed|-cfg) seedGiven=1 ;;
    esac
done

config=$outdir/Velkor.conf
if [ -e "$config" ]; then
    if (( $# > 0 )); then
        echo "Error: $config holds a job already; give no velkor options to finish it, or choose another OUTDIR"
        exit 2
    fi
    echo "Finishing the job in $outdir"
else
    seed=()
    if (( ! seedGiven )); then
        # Seeds are 0 to 2147483647: 31 random bits.
        seed=(-seed "$(( $(od -An -N4 -tu4 /dev/urandom | tr -d ' ') & 0x7fffffff ))")
    fi
    (cd "$(dirname "$velkor")" &&
        "$velkor" -outdir "$outdir" -num "$total" "$@" "${seed[@]}" -seedmode index -setup) || exit $?
fi

# The job's settings as Velkor.conf records them.
setting() { sed -n "s/.*<$1 value=\"\([^\"]*\)\".*/\1/p" "$config" | head -n 1; }
[ "$(setting NumFingerprints)" = "$total" ] ||
    { echo "Error: $config is a job of $(setting NumFingerprints) fingerprints, not $total"; exit 2; }
first=$(setting StartFinger)
unit=1
if [ "$(setting Pack)" = tar ]; then
    unit=$(setting FingerPerDir)
    if (( (first - 1) % unit != 0 )); then
        echo "Error: a packed job starts at the first number of a directory (1, 1 + npd, ...), not $first"
        exit 2
    fi
fi
units=$(( (total + unit - 1) / unit ))
if (( tasks > units )); then
    echo "$units tasks instead of $tasks: a task makes whole tar files"
    tasks=$units
fi

# The array's record, for velkor -verify (which names the tasks of what is
# missing) and --missing; a job submitted again keeps the first record's cut.
record=$outdir/Velkor-array.conf
if [ -f "$record" ]; then
    tasks=$(sed -n 's/^tasks \([0-9]*\)$/\1/p' "$record" | head -n 1)
else
    printf 'tasks %s\nunit %s\nfirst %s\ntotal %s\n' "$tasks" "$unit" "$first" "$total" > "$record.part.$$"
    mv "$record.part.$$" "$record"
fi

mkdir -p "$logdir"
submit_jobs "0-$((tasks - 1))"
echo "Submitted job array $array ($tasks tasks of $cpus CPUs) and verification job $verify for $total fingerprints in $outdir"
