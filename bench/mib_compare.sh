#!/bin/sh
# Times `quillctl mib` and Net-SNMP's translator, each as a whole process,
# over the MIB corpus folders that bench/mib_bench.cpp translates, taking
# turns in one run so that both meet the same machine load; prints both and
# their ratio. Needs the Debian package `snmp` (snmptranslate) and a built
# quillctl; run from the worktree.
#
# Figures (RelWithDebInfo build, shared machine, 40 to 60 alternating runs,
# several times over): quillctl 22.5-25.9 ms per run against 26.1-29.1 ms,
# ratios 0.86-0.97, mostly about 0.89. What made the difference: the HTTP
# library (libcurl and the libraries it needs) is loaded only by commands
# that call the server; the files are handed to the translator one at a
# time; descriptions are read only for the JSON form; the table is written
# in pieces without copying its cells.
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
