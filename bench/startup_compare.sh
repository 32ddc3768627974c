#!/bin/sh
# Times the start of quillctl against `git --version`: the processor time of
# a few command lines that end early (`--version`, `--help`, `commands`, and
# `hosts`, which fails before any request for want of a server), each run
# paired with a run of `git --version` in one loop so that both meet the
# same machine load; the two take turns at going first. Prints, per command
# line, the median time of both and their ratio. The time is perf's
# task-clock when `perf stat` works here (the time from the exec on), else
# the user and system time the kernel counts for the child. Every run gets
# an empty home and no QUILLCTL_ variable. Needs git and a built quillctl;
# run from the worktree:
#
#   RUNS=300 QUILLCTL=build/src/cli/quillctl bench/startup_compare.sh
#
# BEFORE=path/to/another/quillctl times a second build in the same loop.
#
# Figures (RelWithDebInfo builds, perf's task-clock, a shared machine under
# heavy load from other builds, 300 runs each, both builds in one loop):
# before, with OpenSSL, yaml-cpp, RE2, ICU, zlib, {fmt}, toml++ and
# libstdc++ as shared libraries and the whole grammar built by every run,
# `--version` took 6.8 to 6.9 times `git --version` (6.3 to 6.6 ms against
# 0.95 ms); after, 1.5 (1.4 to 1.5 ms). `--help` went from 6.7-6.9 to 1.6,
# a `hosts` that fails from 6.9-7.0 to 1.7, and `commands`, which builds the
# whole grammar, from 9.2 to 4.4-4.5.
set -eu
quillctl="${QUILLCTL:-build/src/cli/quillctl}"
before="${BEFORE:-}"
runs="${RUNS:-300}"
command -v git >/dev/null || { echo "git not found (apt-get install git)" >&2; exit 1; }
[ -x "$quillctl" ] || { echo "$quillctl not found (make build)" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "$before not found" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/home"
python3 - "$quillctl" "$before" "$runs" "$work" <<'EOF'
import os
import shutil
import statistics
import subprocess
import sys

quillctl, before, runs, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.path.join(work, "home"), "LANG": "C"}
report = os.path.join(work, "perf.csv")
devnull = os.open(os.devnull, os.O_RDWR)
lines = [["--version"], ["--help"], ["commands"], ["hosts"]]


def perf_ms(argv):
    """perf's task-clock of one run of argv, in ms; None when perf cannot count it."""
    subprocess.run(["perf", "stat", "-x,", "-e", "task-clock", "-o", report, "--"] + argv,
                   stdin=devnull, stdout=devnull, stderr=devnull, env=env)
    with open(report) as text:
        for row in text:
            fields = row.split(",")
            if len(fields) > 2 and fields[2].startswith("task-clock"):
                try:
                    return float(fields[0])
                except ValueError:
                    return None
    return None


def rusage_ms(argv):
    """The user and system time of one run of argv, in ms. The child is
    spawned without a copy of this process's memory, so that its time
    before the exec is small and nearly constant."""
    quiet = [(os.POSIX_SPAWN_DUP2, devnull, fd) for fd in (0, 1, 2)]
    pid = os.posix_spawnp(argv[0], argv, env, file_actions=quiet)
    _, _, usage = os.wait4(pid, 0)
    return (usage.ru_utime + usage.ru_stime) * 1000.0


cpu_ms = perf_ms if shutil.which("perf") and perf_ms(["true"]) is not None else rusage_ms
print("time:", "perf task-clock" if cpu_ms is perf_ms else "user and system time (perf cannot count here)")
programs = [("quillctl", quillctl)] + ([("before", before)] if before else [])
for line in lines:
    times = {"git": []}
    times.update({name: [] for name, _ in programs})
    for i in range(runs):
        turn = [("git", ["git", "--version"])] + [(name, [path] + line) for name, path in programs]
        if i % 2:
            turn.reverse()
        for name, argv in turn:
            times[name].append(cpu_ms(argv))
    git_ms = statistics.median(times["git"])
    parts = []
    for name, _ in programs:
        ms = statistics.median(times[name])
        parts.append(f"{name} {ms:.2f} ms, ratio {ms / git_ms:.2f}")
    print(f"{' '.join(line):10} git --version {git_ms:.2f} ms; " + "; ".join(parts) + f" ({runs} runs)")
EOF
