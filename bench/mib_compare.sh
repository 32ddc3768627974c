#!/bin/sh
# Times Net-SNMP's translator over the MIB corpus folders that
# bench/mib_bench.cpp translates, for comparison with BM_TranslateCorpus.
# Needs the Debian package `snmp` (snmptranslate); run from the worktree.
set -eu
corpus="${1:-../shared/corpora/mib}"
dirs="$corpus/ietf:$corpus/net-snmp:$corpus/vendor"
runs="${RUNS:-10}"
command -v snmptranslate >/dev/null || { echo "snmptranslate not found (apt-get install snmp)" >&2; exit 1; }
start=$(date +%s.%N)
i=0
while [ "$i" -lt "$runs" ]; do
  snmptranslate -M "$dirs" -m ALL -Tz >/dev/null 2>&1
  i=$((i + 1))
done
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$runs" \
  'BEGIN { printf "snmptranslate -m ALL -Tz: %.1f ms per run (%d runs)\n", (e - s) * 1000 / n, n }'
