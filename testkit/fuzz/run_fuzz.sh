#!/usr/bin/env bash
# Runs one libFuzzer target on its seed corpus.
#   run_fuzz.sh TARGET SEEDS WORK SECONDS [RUNS] [libFuzzer flags...]
# The target writes its seeds into SEEDS (--make-seeds); new inputs go to
# WORK/corpus (kept from run to run), crash and leak inputs to
# WORK/artifacts.  The run stops after SECONDS seconds (0: no limit), or after
# RUNS inputs when RUNS is given and not 0; with both, whichever comes first.
# Exits non-zero when the target failed.
set -euo pipefail
target=$1 seeds=$2 work=$3 seconds=$4
runs=${5:-0}
shift 4
[ $# -gt 0 ] && shift
name=$(basename "$target")

rm -rf "$seeds"
mkdir -p "$seeds" "$work/corpus" "$work/artifacts"
"$target" --make-seeds="$seeds" >/dev/null 2>&1 || { echo "$name: writing the seeds failed" >&2; exit 1; }

flags=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1
       -artifact_prefix="$work/artifacts/")
[ "$runs" != 0 ] && flags+=(-runs="$runs")
log=$work/log.txt
status=0
"$target" "${flags[@]}" "$@" "$work/corpus" "$seeds" >"$log" 2>&1 || status=$?

executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
seconds_taken=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
corpus=$(ls "$work/corpus" | wc -l)
if [ $status -ne 0 ]; then
    echo "$name: FAILED (status $status) after ${executed:-?} inputs; artifacts in $work/artifacts" >&2
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$log" | head -n 20 >&2 || true
    tail -n 30 "$log" >&2
    exit 1
fi
echo "$name: ${executed:-?} inputs in ${seconds_taken:-?} s, corpus of $corpus inputs, no failure"
