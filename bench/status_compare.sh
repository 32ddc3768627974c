#!/bin/sh
# CPU time of `quillctl status` against `git status` on the same tree: a
# working copy of 10,000 spec files with 1% of them changed, whose base is
# also committed to a git repository in the same directory (`.quillmesh` is
# excluded from git; quillctl passes over `.git`). Both commands run
# alternately, after warm-up runs (git refreshes its index, quillctl its
# file cache); each pair gives the ratio of their CPU times (user + system,
# children of the timing process), and the medians are printed. The goal is
# a ratio of 1.5 at most.
#
#   bench/status_compare.sh [QUILLCTL] [DIR]
#
# QUILLCTL defaults to build/src/cli/quillctl, DIR to /tmp/qm-bench-status
# (rebuilt on each run). RUNS sets the number of pairs (default 31). With
# KEEP=1 an existing DIR is timed as it stands. With OTHER=<quillctl> the
# outputs of status and diff (text and JSON, --stat) of both programs are
# compared first, byte for byte, with exit statuses and standard error.
set -eu
quillctl="${1:-build/src/cli/quillctl}"
dir="${2:-/tmp/qm-bench-status}"
runs="${RUNS:-31}"
command -v git >/dev/null || { echo "git not found (apt-get install git)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 not found" >&2; exit 1; }
[ -x "$quillctl" ] || { echo "$quillctl is not an executable (build it first)" >&2; exit 1; }
quillctl="$(cd "$(dirname "$quillctl")" && pwd)/$(basename "$quillctl")"

if [ "${KEEP:-0}" != 1 ] || [ ! -d "$dir/.git" ]; then
  rm -rf "$dir"
  mkdir -p "$dir/home"
  # The base: every file in the snapshot and, as committed, in the tree.
  python3 - "$dir" <<'EOF'
import os, sys

root = sys.argv[1]

def layer(i, owner):
    return (f'apiVersion = "v1alpha1"\nkind = "Layer"\n\n[metadata]\nname = "l{i}"\nowner = "{owner}"\n\n'
            f'[spec]\nprecedence = {i % 90 + 10}\nagentKind = "telegraf"\nselector = {{}}\n\n'
            f'[spec.instances."inputs.cpu"]\noptions = {{ percpu = true, totalcpu = true }}\n')

def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)

for i in range(10000):
    path = f"layers/team-{i % 100}/l{i}.toml"
    write(os.path.join(root, ".quillmesh/base", path), layer(i, "web"))
    write(os.path.join(root, path), layer(i, "web"))
write(os.path.join(root, ".quillmesh/base.json"), '{\n  "revision": 1\n}\n')
EOF
  git -C "$dir" init -q
  echo ".quillmesh/" >"$dir/.git/info/exclude"
  echo "home/" >>"$dir/.git/info/exclude"
  git -C "$dir" add -A
  git -C "$dir" -c user.name=bench -c user.email=bench@localhost commit -q -m base
  # The 1% of changed files.
  python3 - "$dir" <<'EOF'
import os, sys

root = sys.argv[1]
for i in range(0, 10000, 100):
    path = os.path.join(root, f"layers/team-{i % 100}/l{i}.toml")
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(text.replace('owner = "web"', 'owner = "platform"'))
EOF
fi

if [ -n "${OTHER:-}" ]; then
  out="$dir/home"
  for args in "status" "-o json status" "diff" "diff --stat" "-o json diff"; do
    i=0
    for program in "$OTHER" "$quillctl"; do
      i=$((i + 1))
      status=0
      # shellcheck disable=SC2086 # the words of $args are meant to split
      (cd "$dir" && env -i PATH="$PATH" HOME="$out" "$program" $args >"$out/$i.out" 2>"$out/$i.err") || status=$?
      echo "$status" >"$out/$i.status"
    done
    for part in out err status; do
      cmp -s "$out/1.$part" "$out/2.$part" || { echo "\`$args\`: the $part differs ($out/1.$part $out/2.$part)" >&2; exit 1; }
    done
  done
  echo "status and diff: the same outputs as $OTHER"
fi

python3 - "$dir" "$quillctl" "$runs" <<'EOF'
import os, resource, statistics, subprocess, sys

root, quillctl, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.path.join(root, "home"), "LC_ALL": "C"}
commands = {"git status": ["git", "status"], "quillctl status": [quillctl, "status"]}

def cpu(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, cwd=root, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

for _ in range(3):
    for command in commands.values():
        cpu(command)
times = {name: [] for name in commands}
ratios = []
for i in range(runs):
    # Alternate which one goes first, so that neither always follows the other.
    order = list(commands) if i % 2 == 0 else list(reversed(commands))
    pair = {name: cpu(commands[name]) for name in order}
    for name, seconds in pair.items():
        times[name].append(seconds)
    ratios.append(pair["quillctl status"] / pair["git status"])
for name, values in times.items():
    print(f"{name}: {statistics.median(values) * 1000:.1f} ms CPU (median of {runs})")
print(f"quillctl/git: {statistics.median(ratios):.2f} (median of the pairs' ratios)")
EOF
