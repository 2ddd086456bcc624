#!/usr/bin/env bash
# run_fuzz.sh <fuzzer> <seed dir> <work dir> [libFuzzer options...]
# Runs a fuzz target over its seeds; new inputs go to the (emptied) work dir,
# crash reproducers to the work dir's parent as crash-<target>-*.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3
shift 3
rm -rf "$work"
mkdir -p "$work"
exec "$fuzzer" -seed=1 -artifact_prefix="$(dirname "$work")/crash-$(basename "$fuzzer")-" "$@" "$work" "$seeds"
