#!/bin/sh
# Wall time and peak memory of quillctl's working-copy moves against git
# doing the same work on the same trees. The spec: 20,000 layer files (about
# 83 MiB), 100 to a folder (layers/team-N/lN.toml), each a layer padded to
# about 4.2 KB with [spec.instances."inputs.cpuK"] tables, in three
# revisions: r1; r2, where every 100th file's owner changes (1%); r3, r2
# with an option of every file's last table changed (100%). quillctl gets
# them as gzip tar revision archives from a local server
# (testdata/cli/https_server.py, plain HTTP on 127.0.0.1); git gets a bare
# repository holding r1, r2 and r3 as commits of the same trees, and a clone
# of it over file:// (so that a pull fetches a pack as it would from a
# server). The user's edits, where there are some, change the owner of every
# 100th file from the 50th on ("web" to "mine"): none meets a change of r2,
# and each meets r3's change of its file without a conflict.
#
# Measured, each as the median of RUNS runs, every run from a freshly set-up
# working copy and clone (the order of the two tools alternates):
#   1% pull      `quillctl spec pull` (r1 to r2) against `git pull --ff-only`
#   1% rebase    `quillctl rebase` (user edits, r1 to r2) against
#                `git pull --rebase --autostash`
#   whole spec   the same, r1 to r3
#   status       quillctl's first `status` right after the 1% pull against
#                the next one (git takes no part)
# Each timed command runs under `/usr/bin/time -f '%e %M'` (its peak
# resident set; the wall time is read around it, to the microsecond) after a
# `sync`, for both tools: a tree just written, whose blocks the file system
# has not allocated yet, is far cheaper to delete or replace than one on
# disk, which would favour whichever tool set up its tree last. After each
# quillctl move its working files must equal git's working tree (`diff -r`,
# .git and .quillmesh aside), or the script fails.
#
# The goals, each printed as met or missed (a missed goal does not fail the
# script; a failed set-up or differing trees do):
#   1% pull and 1% rebase   at most 4 times git's time
#   whole-spec rebase       at most git's time
#   first status            at most 1.5 times the next one
#   peak memory             at most 4 times the spec's size, every command
#
#   bench/move_compare.sh [QUILLCTL] [DIR]
#
# QUILLCTL defaults to build/src/cli/quillctl (copied into DIR first, so
# that a rebuild meanwhile changes nothing), DIR to /tmp/qm-bench-move
# (rebuilt on each run; it needs about 1 GB). RUNS sets the runs of each
# measurement (default 3).
set -eu
quillctl="${1:-build/src/cli/quillctl}"
dir="${2:-/tmp/qm-bench-move}"
runs="${RUNS:-3}"
for tool in git python3 /usr/bin/time diff sync; do
  command -v "$tool" >/dev/null || { echo "$tool not found" >&2; exit 1; }
done
[ -x "$quillctl" ] || { echo "$quillctl is not an executable (build it first)" >&2; exit 1; }
quillctl="$(cd "$(dirname "$quillctl")" && pwd)/$(basename "$quillctl")"
server_script="$(cd "$(dirname "$0")/.." && pwd)/testdata/cli/https_server.py"
[ -f "$server_script" ] || { echo "$server_script not found" >&2; exit 1; }

rm -rf "$dir"
mkdir -p "$dir/home" "$dir/git-home" "$dir/archives" "$dir/times"
cp "$quillctl" "$dir/quillctl"
quillctl="$dir/quillctl"
"$quillctl" --version >/dev/null || { echo "$quillctl does not run" >&2; exit 1; }
# git and quillctl each with an environment of their own and nothing else.
g() {
  env -i PATH="$PATH" HOME="$dir/git-home" LC_ALL=C GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=bench \
    GIT_AUTHOR_EMAIL=bench@localhost GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@localhost git "$@"
}
qm() {
  where=$1
  shift
  env -i -C "$where" PATH="$PATH" HOME="$dir/home" QUILLCTL_SERVER="$url" QUILLCTL_TOKEN=qmk_bench "$quillctl" "$@"
}
g init -q --bare -b main "$dir/origin.git"

# The three revisions: archives for quillctl, commits (tags r1, r2, r3)
# for git, streamed into git fast-import; the list of the user's edits.
echo "writing the spec's revisions..."
python3 - "$dir" <<'EOF'
import io, os, subprocess, sys, tarfile

root = sys.argv[1]
files = 20000
tables = 24

def layer(i, owner, last_percpu):
    text = (f'apiVersion = "v1alpha1"\nkind = "Layer"\n\n[metadata]\nname = "l{i}"\nowner = "{owner}"\n\n'
            f'[spec]\nprecedence = {i % 90 + 10}\nagentKind = "telegraf"\nselector = {{}}\n')
    for k in range(tables):
        percpu = last_percpu if k == tables - 1 else "true"
        text += (f'\n[spec.instances."inputs.cpu{k}"]\n'
                 f'options = {{ percpu = {percpu}, totalcpu = true, collect_cpu_time = false, '
                 f'report_active = false, core_tags = false, name_override = "cpu_{k}_{i % 1000}" }}\n')
    return text.encode()

def path(i):
    return f"layers/team-{i // 100}/l{i}.toml"

r1 = {path(i): layer(i, "web", "true") for i in range(files)}
r2 = dict(r1)
for i in range(0, files, 100):
    r2[path(i)] = layer(i, "platform", "true")
r3 = {path(i): layer(i, "platform" if i % 100 == 0 else "web", "false") for i in range(files)}
revisions = [r1, r2, r3]

for number, tree in enumerate(revisions, 1):
    with open(os.path.join(root, f"archives/r{number}.tar.gz"), "wb") as out:
        with tarfile.open(fileobj=out, mode="w:gz", compresslevel=6, format=tarfile.PAX_FORMAT) as tar:
            for name in sorted(tree):
                info = tarfile.TarInfo(name)
                info.size = len(tree[name])
                info.mode = 0o644
                info.mtime = 1700000000
                tar.addfile(info, io.BytesIO(tree[name]))

importer = subprocess.Popen(["git", "--git-dir", os.path.join(root, "origin.git"), "fast-import", "--quiet"],
                            stdin=subprocess.PIPE)
stream = importer.stdin
previous = {}
for number, tree in enumerate(revisions, 1):
    message = f"r{number}\n".encode()
    stream.write(f"commit refs/heads/main\nmark :{number}\n"
                 f"committer bench <bench@localhost> {1700000000 + number} +0000\n".encode())
    stream.write(b"data %d\n%s" % (len(message), message))
    if number > 1:
        stream.write(f"from :{number - 1}\n".encode())
    for name in sorted(tree):
        if previous.get(name) != tree[name]:
            stream.write(b"M 100644 inline %s\ndata %d\n%s\n" % (name.encode(), len(tree[name]), tree[name]))
    stream.write(f"reset refs/tags/r{number}\nfrom :{number}\n\n".encode())
    previous = tree
stream.close()
if importer.wait() != 0:
    sys.exit("git fast-import failed")

with open(os.path.join(root, "user-edits"), "w") as out:
    out.write("".join(path(i) + "\n" for i in range(50, files, 100)))
with open(os.path.join(root, "spec-bytes"), "w") as out:
    out.write(f"{sum(len(text) for text in r1.values())}\n")
EOF
g -C "$dir/origin.git" repack -q -a -d
spec_bytes=$(cat "$dir/spec-bytes")
spec_mib=$(awk -v b="$spec_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')

# The server: the latest revision is whatever the routes file says when it
# is asked (set_latest).
set_latest() {
  archive="$dir/archives"
  cat >"$dir/routes.tmp" <<JSON
{"routes": [
 {"method": "GET", "path": "/api/v1/spec/revisions/latest", "replies": [{"status": 200, "json": {"revision": $1}}]},
 {"method": "GET", "path": "/api/v1/spec/revisions/1/archive", "replies": [{"status": 200, "body_file": "$archive/r1.tar.gz"}]},
 {"method": "GET", "path": "/api/v1/spec/revisions/2/archive", "replies": [{"status": 200, "body_file": "$archive/r2.tar.gz"}]},
 {"method": "GET", "path": "/api/v1/spec/revisions/3/archive", "replies": [{"status": 200, "body_file": "$archive/r3.tar.gz"}]}
]}
JSON
  mv "$dir/routes.tmp" "$dir/routes.json"
}
set_latest 1
mkfifo "$dir/server-stdin"
python3 "$server_script" --routes "$dir/routes.json" --log "$dir/server.log" \
  <"$dir/server-stdin" >"$dir/server-out" &
server=$!
# The server ends when its standard input closes: at the latest when this
# script ends, however it ends.
exec 3>"$dir/server-stdin"
trap 'exec 3>&-; wait "$server" 2>/dev/null || true' EXIT
tries=0
while ! grep -q '^PORT ' "$dir/server-out" 2>/dev/null; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || { echo "the server did not start" >&2; exit 1; }
  sleep 0.1
done
url="http://127.0.0.1:$(sed -n 's/^PORT //p' "$dir/server-out")"

user_edits() {
  (cd "$1" && xargs sed -i 's/^owner = "web"$/owner = "mine"/' <"$dir/user-edits")
}

# A working copy at r1 in $dir/qm, a clone at r1 in $dir/git whose origin
# is at revision $1; with "edits", the user's edits in both.
set_up() {
  rm -rf "$dir/qm" "$dir/git"
  qm "$dir" spec pull --revision 1 qm >"$dir/out" 2>"$dir/err" ||
    { cat "$dir/err" >&2; echo "set-up: quillctl spec pull --revision 1 failed" >&2; exit 1; }
  g -C "$dir/origin.git" update-ref refs/heads/main r1
  g clone -q "file://$dir/origin.git" "$dir/git"
  g -C "$dir/origin.git" update-ref refs/heads/main "r$1"
  set_latest "$1"
  if [ "${2:-}" = edits ]; then
    user_edits "$dir/qm"
    user_edits "$dir/git"
  fi
}

# timed NAME qm|g ARGS...: the command run in the working copy or the
# clone, after a sync; appends "seconds KiB" (wall time, peak resident
# set) to $dir/times/NAME.
timed() {
  record=$1 tool=$2
  shift 2
  sync
  if [ "$tool" = qm ]; then
    set -- env -i -C "$dir/qm" PATH="$PATH" HOME="$dir/home" QUILLCTL_SERVER="$url" QUILLCTL_TOKEN=qmk_bench \
      "$quillctl" "$@"
  else
    set -- env -i PATH="$PATH" HOME="$dir/git-home" LC_ALL=C GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=bench \
      GIT_AUTHOR_EMAIL=bench@localhost GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@localhost \
      git -C "$dir/git" "$@"
  fi
  start=$(date +%s%N)
  if ! /usr/bin/time -f '%e %M' -o "$dir/time" "$@" >"$dir/out" 2>"$dir/err"; then
    cat "$dir/err" >&2
    echo "failed: $*" >&2
    exit 1
  fi
  end=$(date +%s%N)
  # time's own seconds have two decimals, too few for a status of a few
  # hundredths: the wall time is taken around it, to the microsecond.
  tail -n 1 "$dir/time" | awk -v ns=$((end - start)) '{ printf "%.6f %d\n", ns / 1e9, $2 }' >>"$dir/times/$record"
}

# Both tools must have left the same files, git at the revision asked for.
same_trees() {
  [ "$(g -C "$dir/git" rev-parse HEAD)" = "$(g -C "$dir/git" rev-parse "r$1^{commit}")" ] ||
    { echo "$2: git is not at r$1" >&2; exit 1; }
  if ! diff -r -q -x .git -x .quillmesh "$dir/qm" "$dir/git" >"$dir/tree-diff" 2>&1; then
    head -n 20 "$dir/tree-diff" >&2
    echo "$2: quillctl's working files differ from git's (all of it in $dir/tree-diff)" >&2
    exit 1
  fi
}

# move NAME REVISION QUILLCTL-COMMAND GIT-ARGS [edits]
move() {
  name=$1 revision=$2 command=$3 git_args=$4
  set_up "$revision" "${5:-}"
  first=qm
  [ $((run % 2)) -eq 0 ] && first=git
  for who in $first $([ "$first" = qm ] && echo git || echo qm); do
    if [ "$who" = qm ]; then
      # shellcheck disable=SC2086 # the words of $command are meant to split
      timed "$name.qm" qm $command
      if [ "$name" = pull ]; then
        timed status-first.qm qm status
        timed status-next.qm qm status
      fi
    else
      # shellcheck disable=SC2086
      timed "$name.git" g $git_args
    fi
  done
  same_trees "$revision" "$name"
}

echo "spec: 20000 files, $spec_mib MiB; $runs runs of each move"
run=1
while [ "$run" -le "$runs" ]; do
  move pull 2 "spec pull" "pull -q --ff-only"
  move rebase1 2 rebase "pull -q --rebase --autostash" edits
  move rebase100 3 rebase "pull -q --rebase --autostash" edits
  echo "run $run of $runs done"
  run=$((run + 1))
done

# median NAME FIELD: the median of a column of $dir/times/NAME.
median() {
  awk -v f="$2" '{ print $f }' "$dir/times/$1" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo
printf '%-36s %9s %9s %7s %9s %6s %9s\n' "" quillctl git ratio "peak MiB" "/spec" "git MiB"
goals=""
worst_peak=0
# line LABEL NAME OTHER-NAME GOAL-RATIO GOAL-TEXT
line() {
  qs=$(median "$2" 1)
  qk=$(median "$2" 2)
  os=$(median "$3" 1)
  ok=$(median "$3" 2)
  ratio=$(awk -v a="$qs" -v b="$os" 'BEGIN { printf "%.2f", (b > 0) ? a / b : (a > 0 ? 999 : 1) }')
  peak=$(awk -v k="$qk" 'BEGIN { printf "%.1f", k / 1024 }')
  per_spec=$(awk -v k="$qk" -v b="$spec_bytes" 'BEGIN { printf "%.2f", k * 1024 / b }')
  printf '%-36s %8.3fs %8.3fs %7s %9s %6s %9.1f\n' "$1" "$qs" "$os" "$ratio" "$peak" "$per_spec" \
    "$(awk -v k="$ok" 'BEGIN { print k / 1024 }')"
  worst_peak=$(awk -v a="$worst_peak" -v b="$per_spec" 'BEGIN { print (b > a) ? b : a }')
  verdict=$(awk -v r="$ratio" -v g="$4" 'BEGIN { print (r <= g) ? "met" : "MISSED" }')
  goals="$goals$5: $verdict ($ratio)
"
}
line "1% pull (spec pull; pull --ff-only)" pull.qm pull.git 4 "1% pull at most 4x git's time"
line "1% rebase (rebase; pull --rebase)" rebase1.qm rebase1.git 4 "1% rebase at most 4x git's time"
line "whole-spec rebase" rebase100.qm rebase100.git 1 "whole-spec rebase at most git's time"
line "status after the pull; the next one" status-first.qm status-next.qm 1.5 \
  "first status at most 1.5x the next"
# The peak of the next status counts towards the memory goal too.
next_peak=$(awk -v k="$(median status-next.qm 2)" -v b="$spec_bytes" 'BEGIN { printf "%.2f", k * 1024 / b }')
worst_peak=$(awk -v a="$worst_peak" -v b="$next_peak" 'BEGIN { print (b > a) ? b : a }')
echo "(status line: the git columns are the next quillctl status)"
echo
printf '%s' "$goals"
echo "peak memory at most 4x the spec: $(awk -v p="$worst_peak" 'BEGIN { print (p <= 4) ? "met" : "MISSED" }') \
(largest $(awk -v p="$worst_peak" 'BEGIN { printf "%.2f", p }')x)"
