#!/usr/bin/env bash
# The last job of a Velkor job array (submitted by submit.sh, after every task has
# ended, however): checks the whole tree and, when it is complete, writes the files
# that cover the whole job (its manifest, shard index and pair lists: velkor
# -finish). It fails, naming what is missing or damaged, unless every file of the
# job is there and whole.
#
#   verify_job.sh VELKOR OUTDIR
set -euo pipefail
exec "$1" -finish "$2"
