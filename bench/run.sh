#!/usr/bin/env bash
# Runs every benchmark of a build folder one after the other and prints their ratios.
# Usage: bench/run.sh [build-dir] [benchmark-filter]
set -euo pipefail
build=${1:-build}
filter=${2:-.}
status=0
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" --benchmark_filter="$filter" --benchmark_counters_tabular=true || status=1
done
exit $status
