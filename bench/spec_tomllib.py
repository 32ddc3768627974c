#!/usr/bin/env python3
"""Parse every spec file of the generated benchmark corpus with tomllib.

Run `make bench` first (it writes the corpus, by default to
/tmp/qm-spec-corpus), then: python3 bench/spec_tomllib.py [DIR]
Prints the files per second of parsing alone, best of five rounds.
"""
import pathlib
import sys
import time
import tomllib


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "/tmp/qm-spec-corpus")
    texts = [p.read_text(encoding="utf-8") for p in sorted(root.rglob("*.toml"))]
    if not texts:
        sys.exit(f"no spec files under {root}")
    best = None
    for _ in range(5):
        start = time.perf_counter()
        for text in texts:
            tomllib.loads(text)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print(f"tomllib: {len(texts)} files in {best * 1000:.1f} ms, {len(texts) / best:.0f} files/s")


if __name__ == "__main__":
    main()
