#!/bin/sh
# Whole-process time, cpu time and peak memory of `quillctl -o json agents` and of the
# agents table over 100,000 agents in 100 pages of 1000, fetched from a local
# server (bench/agents_pages_server.py, plain HTTP on 127.0.0.1), beside curl
# and jq on the same pages: each page fetched with curl and printed by
# `jq -S .`, and the pages fetched and merged into one sorted document by
# `jq -S -s`. Needs curl, jq and GNU time; run from the worktree after
# `make bench` (or any build; QUILLCTL=path picks the binary).
set -eu
pages="${PAGES:-100}"
runs="${RUNS:-3}"
quillctl="${QUILLCTL:-}"
if [ -z "$quillctl" ]; then
  for candidate in ./build-bench/src/cli/quillctl ./build/src/cli/quillctl; do
    [ -x "$candidate" ] && quillctl="$candidate" && break
  done
fi
[ -n "$quillctl" ] || { echo "no quillctl built (make bench)" >&2; exit 1; }
for tool in curl jq /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "$tool not found" >&2; exit 1; }
done

work=$(mktemp -d)
fifo="$work/server-stdin"
mkfifo "$fifo"
python3 "$(dirname "$0")/agents_pages_server.py" --pages "$pages" <"$fifo" >"$work/server-out" &
server=$!
exec 3>"$fifo"
cleanup() { exec 3>&-; wait "$server" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
while ! grep -q '^PORT ' "$work/server-out" 2>/dev/null; do sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$work/server-out")
url="http://127.0.0.1:$port"
home="$work/home"
mkdir -p "$home"

# Runs the command `runs` times; prints the best wall time, the least cpu
# time (user and system, the whole process tree) and the largest peak
# resident set of the runs.
measure() {
  label=$1
  shift
  best=""
  cpu=""
  peak=0
  i=0
  while [ "$i" -lt "$runs" ]; do
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null
    read -r seconds user system kbytes <"$work/time"
    best=$(awk -v a="$best" -v b="$seconds" 'BEGIN { print (a == "" || b < a) ? b : a }')
    cpu=$(awk -v a="$cpu" -v b="$user" -v c="$system" 'BEGIN { t = b + c; print (a == "" || t < a) ? t : a }')
    [ "$kbytes" -gt "$peak" ] && peak=$kbytes
    i=$((i + 1))
  done
  awk -v l="$label" -v s="$best" -v c="$cpu" -v k="$peak" \
    'BEGIN { printf "%-34s %8.0f ms %8.0f ms cpu %8.1f MiB peak\n", l, s * 1000, c * 1000, k / 1024 }'
}


# Every page with curl, each printed sorted by jq; then the pages merged
# into one sorted document by one jq, as quillctl prints them.
cat >"$work/curl_jq_pages.sh" <<SCRIPT
n=0; cursor=""
while [ "\$n" -lt $pages ]; do
  curl -sf "$url/api/v1/agents?limit=1000\$cursor" | jq -S . >/dev/null
  n=\$((n + 1)); cursor="&cursor=\$n"
done
SCRIPT
cat >"$work/curl_jq_merged.sh" <<SCRIPT
n=0; cursor=""
while [ "\$n" -lt $pages ]; do
  curl -sf "$url/api/v1/agents?limit=1000\$cursor"
  n=\$((n + 1)); cursor="&cursor=\$n"
done | jq -S -s '{items: map(.items[]), next_cursor: null}'
SCRIPT

echo "$pages pages of 1000 agents from $url ($runs runs each; best time, largest peak)"
qm="env -i PATH=$PATH HOME=$home QUILLCTL_SERVER=$url QUILLCTL_TOKEN=bench $quillctl"
measure "quillctl -o json agents" $qm -o json agents
measure "quillctl agents (table)" $qm agents
measure "curl | jq -S . (each page)" sh "$work/curl_jq_pages.sh"
measure "curl | jq -S -s (merged)" sh "$work/curl_jq_merged.sh"
