#!/bin/sh
# Times `jq -S .` on the 100,000-agent document of bench/output_bench.cpp,
# for comparison with BM_PrintJson and BM_ParseJson. Needs the Debian
# package jq; run from the worktree after `make bench`.
set -eu
file="${1:-/tmp/qm-agents.json}"
runs="${RUNS:-3}"
command -v jq >/dev/null || { echo "jq not found (apt-get install jq)" >&2; exit 1; }
QM_BENCH_DUMP="$file" ./build-bench/bench/qm_bench_output --benchmark_filter=BM_ParseJson >/dev/null 2>&1
start=$(date +%s.%N)
i=0
while [ "$i" -lt "$runs" ]; do
  jq -S . "$file" >/dev/null
  i=$((i + 1))
done
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$runs" -v f="$file" \
  'BEGIN { printf "jq -S . %s: %.0f ms per run (%d runs)\n", f, (e - s) * 1000 / n, n }'
