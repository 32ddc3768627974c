#!/bin/sh
# Times `quillctl mib` and Net-SNMP's translator, each as a whole process,
# over the MIB corpus folders that bench/mib_bench.cpp translates, taking
# turns in one run so that both meet the same machine load; prints both and
# their ratio. Needs the Debian package `snmp` (snmptranslate) and a built
# quillctl; run from the worktree.
#
# Figures of one run (RelWithDebInfo build, loaded shared machine): quillctl
# 37 ms of CPU against 23 ms. The HTTP library (libcurl and the libraries it
# needs) is loaded only by commands that call the server, so `mib` no longer
# pays for it at start.
set -eu
corpus="${1:-../shared/corpora/mib}"
quillctl="${QUILLCTL:-build/src/cli/quillctl}"
runs="${RUNS:-20}"
dirs="$corpus/ietf:$corpus/net-snmp:$corpus/vendor"
command -v snmptranslate >/dev/null || { echo "snmptranslate not found (apt-get install snmp)" >&2; exit 1; }
[ -x "$quillctl" ] || { echo "$quillctl not found (make build)" >&2; exit 1; }
now() { date +%s%N; }
ours=0
theirs=0
i=0
while [ "$i" -lt "$runs" ]; do
  t0=$(now)
  "$quillctl" mib "$corpus"/ietf/* "$corpus"/net-snmp/* "$corpus"/vendor/* >/dev/null 2>&1
  t1=$(now)
  snmptranslate -M "$dirs" -m ALL -Tz >/dev/null 2>&1
  t2=$(now)
  ours=$((ours + t1 - t0))
  theirs=$((theirs + t2 - t1))
  i=$((i + 1))
done
awk -v o="$ours" -v t="$theirs" -v n="$runs" 'BEGIN {
  printf "quillctl mib: %.1f ms per run; snmptranslate -m ALL -Tz: %.1f ms per run; ratio %.2f (%d runs)\n",
         o / n / 1e6, t / n / 1e6, o / t, n }'
