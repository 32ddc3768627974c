#!/bin/sh
# Times git on the inputs of bench/workcopy_bench.cpp, for comparison with
# BM_Status, BM_DiffStat and BM_Merge3: `git diff --no-index --stat` of the
# base snapshot against the working files (10,000 files, 1% changed), and
# `git merge-file -p` of the two 100,000-line edits. Run from the worktree
# after `make bench`.
set -eu
dir="${1:-/tmp/qm-bench-workcopy}"
runs="${RUNS:-5}"
command -v git >/dev/null || { echo "git not found (apt-get install git)" >&2; exit 1; }
QM_BENCH_DIR="$dir" ./build-bench/bench/qm_bench_workcopy --benchmark_filter=BM_Merge3 >/dev/null 2>&1

time_runs() {
  label="$1"
  shift
  start=$(date +%s.%N)
  i=0
  while [ "$i" -lt "$runs" ]; do
    "$@" >/dev/null 2>&1 || true
    i=$((i + 1))
  done
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v n="$runs" -v l="$label" \
    'BEGIN { printf "%s: %.1f ms per run (%d runs)\n", l, (e - s) * 1000 / n, n }'
}

time_runs "git diff --no-index --stat" \
  git diff --no-index --stat "$dir/workcopy/.quillmesh/base/layers" "$dir/workcopy/layers"
time_runs "git merge-file -p" \
  git merge-file -p "$dir/merge/ours.txt" "$dir/merge/base.txt" "$dir/merge/theirs.txt"
