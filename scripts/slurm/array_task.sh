#!/usr/bin/env bash
# One task of a Velkor job array (submitted by submit.sh): makes its slice of the
# job into the shared tree.
#
#   array_task.sh VELKOR OUTDIR FIRST TOTAL TASKS UNIT
#
# The job's numbers FIRST .. FIRST + TOTAL - 1 are cut into runs of UNIT numbers (1;
# for a packed job the fingerprints per directory, so a task owns whole tar files),
# and task i of TASKS (SLURM_ARRAY_TASK_ID) takes runs i * R / TASKS up to
# (i + 1) * R / TASKS of the R runs. -keep makes a requeued task pass over the
# fingerprints it finished before.
set -euo pipefail
velkor=$1 outdir=$2 first=$3 total=$4 tasks=$5 unit=$6
i=${SLURM_ARRAY_TASK_ID:?this script runs as a task of a Slurm job array}

runs=$(( (total + unit - 1) / unit ))
start=$(( first + i * runs / tasks * unit ))
end=$(( first + (i + 1) * runs / tasks * unit ))
(( end <= first + total )) || end=$(( first + total ))
if (( end <= start )); then
    echo "Task $i: nothing to make"
    exit 0
fi
echo "Task $i (run $(( ${SLURM_RESTART_COUNT:-0} + 1 ))): fingerprints $start to $(( end - 1 ))"
# The program reads its data relative to its run directory.
cd "$(dirname "$velkor")"
exec "$velkor" -cfg "$outdir/Velkor.conf" -outdir "$outdir" -start "$start" -num "$(( end - start ))" \
    -numT "${SLURM_CPUS_PER_TASK:-1}" -keep
