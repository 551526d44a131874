#!/usr/bin/env python3
"""Keeps the comparison honest: every flavour's examples/chains.rs must print,
line for line, the messages and source chains that the floor prints.

Usage: check.py [--n 300]   (generates bench/work/n<N> first)
Exits non-zero and names the first differing lines when a flavour differs.
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def chains(crate, env):
    result = subprocess.run(["cargo", "run", "-q", "--example", "chains"], cwd=crate, env=env,
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"examples/chains.rs of {crate} failed:\n{result.stderr}")
    return result.stdout.splitlines()


def compare(out, flavours, env, limit=5):
    """Lines where a flavour's output differs from the floor's, at most
    `limit` per flavour; empty when all agree."""
    floor = chains(os.path.join(out, "floor"), env)
    if not floor:
        return ["the floor printed nothing"]
    mismatches = []
    for flavour in flavours:
        if flavour == "floor":
            continue
        lines = chains(os.path.join(out, flavour), env)
        if len(lines) != len(floor):
            mismatches.append(f"{flavour}: {len(lines)} lines, the floor has {len(floor)}")
        bad = [(a, b) for a, b in zip(floor, lines) if a != b][:limit]
        mismatches += [f"{flavour}:\n  floor: {a}\n  {flavour}: {b}" for a, b in bad]
    return mismatches


def main():
    import gen
    import run
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--n", type=int, default=300)
    a = p.parse_args()
    out = os.path.join(HERE, "work", f"n{a.n}")
    types = gen.generate(a.n, out, 7, os.path.join(os.path.dirname(HERE), "quarvel"))
    mismatches = compare(out, gen.FLAVOURS, run.cargo_env())
    if mismatches:
        print("\n".join(mismatches))
        sys.exit(1)
    variants = sum(len(t.variants) for t in types)
    print(f"N={a.n}: all {len(gen.FLAVOURS)} flavours print the same {variants} messages and source chains")


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    main()
