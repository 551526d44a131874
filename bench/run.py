#!/usr/bin/env python3
"""Measures what each flavour of error type costs the user's build.

For every N it generates the crates (gen.py), checks that every flavour prints
the same messages and source chains as the floor (check.py), builds their
dependencies once, and then measures, interleaved over the flavours and
repeated --reps times (the flavour order rotates each round):

  check    `cargo check --lib` of the final crate only (dependencies built)
  build    `cargo build --lib` of the final crate only
  cold     `cargo build --lib` from an empty target directory, default -j and -j1
  stack    the derive's own dependency stack built alone from an empty
           target directory (`cargo build -p <crate>`), default -j and -j1

Each measurement records wall seconds and CPU seconds (user + system of cargo
and everything it ran). The table shows medians, ratios against the floor
and, for check and build, the extra CPU milliseconds per generated type.

Environment of every cargo run: CARGO_HOME=bench/cargo-home (Debian's crate
packages as a directory source), CARGO_INCREMENTAL=0 (every check redoes the
whole crate, as a fresh build or CI does), RUSTC_BOOTSTRAP=1 (the generated
crates enable `error_generic_member_access` for their backtrace fields).

Usage: run.py [--n 300 1000] [--reps 3] [--only check,build,cold,stack]
              [--flavours floor,quarvel,...] [--out FILE] [--quarvel PATH]
"""

import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check  # noqa: E402
import gen  # noqa: E402

# The package whose dependency stack is the derive's own.
STACK_PACKAGE = {
    "quarvel": "quarvel",
    "derive_more": "derive_more",
    "snafu": "snafu",
    "quick_error": "quick-error",
}


def cargo_env():
    env = dict(os.environ)
    env.update(CARGO_HOME=os.path.join(HERE, "cargo-home"), CARGO_INCREMENTAL="0", RUSTC_BOOTSTRAP="1",
               CARGO_TERM_COLOR="never")
    for var in ("CARGO_TARGET_DIR", "RUSTFLAGS", "CARGO_BUILD_JOBS"):
        env.pop(var, None)
    return env


def timed(cmd, cwd, env):
    """Wall and CPU seconds of one command and all the processes it waited for."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)} failed in {cwd}:\n{result.stderr}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def touch(path):
    now = time.time()
    os.utime(path, (now, now))


class Bench:
    def __init__(self, env):
        self.env = env
        self.samples = {}  # (metric, n, flavour) -> [(wall, cpu)]

    def record(self, key, value):
        self.samples.setdefault(key, []).append(value)

    def final_crate(self, metric, n, flavour, crate):
        touch(os.path.join(crate, "src", "lib.rs"))
        self.record((metric, n, flavour), timed(["cargo", metric, "--lib"], crate, self.env))

    def cold(self, n, flavour, crate, jobs):
        target = os.path.join(crate, "target-cold")
        shutil.rmtree(target, ignore_errors=True)
        env = dict(self.env, CARGO_TARGET_DIR=target)
        cmd = ["cargo", "build", "--lib"] + (["-j", str(jobs)] if jobs else [])
        self.record((f"cold{'-j1' if jobs else ''}", n, flavour), timed(cmd, crate, env))
        shutil.rmtree(target, ignore_errors=True)

    def stack(self, flavour, crate, jobs):
        target = os.path.join(crate, "target-stack")
        shutil.rmtree(target, ignore_errors=True)
        env = dict(self.env, CARGO_TARGET_DIR=target)
        cmd = ["cargo", "build", "-p", STACK_PACKAGE[flavour]] + (["-j", str(jobs)] if jobs else [])
        self.record((f"stack{'-j1' if jobs else ''}", 0, flavour), timed(cmd, crate, env))
        shutil.rmtree(target, ignore_errors=True)


def prepare(ns, flavours, env, quarvel):
    crates = {}
    for n in ns:
        out = os.path.join(HERE, "work", f"n{n}")
        gen.generate(n, out, 7, quarvel)
        for flavour in flavours:
            crates[(n, flavour)] = os.path.join(out, flavour)
        mismatches = check.compare(out, flavours, env)
        if mismatches:
            raise SystemExit(f"N={n}: output differs from the floor:\n" + "\n".join(mismatches))
        print(f"N={n}: every flavour prints the floor's messages and source chains", flush=True)
        for flavour in flavours:
            timed(["cargo", "build", "--lib"], crates[(n, flavour)], env)
            timed(["cargo", "check", "--lib"], crates[(n, flavour)], env)
    return crates


def measure(bench, crates, ns, flavours, reps, only):
    for rep in range(reps):
        order = flavours[rep % len(flavours):] + flavours[:rep % len(flavours)]
        print(f"round {rep + 1}/{reps}: {', '.join(order)}", flush=True)
        for n in ns:
            for flavour in order:
                crate = crates[(n, flavour)]
                if "check" in only:
                    bench.final_crate("check", n, flavour, crate)
                if "build" in only:
                    bench.final_crate("build", n, flavour, crate)
                if "cold" in only:
                    bench.cold(n, flavour, crate, None)
                    bench.cold(n, flavour, crate, 1)
        if "stack" in only:
            for flavour in order:
                if flavour in STACK_PACKAGE:
                    crate = crates[(ns[0], flavour)]
                    bench.stack(flavour, crate, None)
                    bench.stack(flavour, crate, 1)


def median(values):
    return statistics.median(values)


def table(bench, ns, flavours, reps, command):
    jobs = os.cpu_count()
    lines = [f"Command: `{command}`", "",
             f"Medians of {reps} interleaved runs on {jobs} cores; wall / CPU seconds "
             "(CPU = user + system of cargo and all it ran); ratio = CPU against the floor.", ""]
    for metric, title in [("check", "`cargo check` of the final crate"),
                          ("build", "`cargo build` of the final crate"),
                          ("cold", f"cold build, default -j ({jobs})"),
                          ("cold-j1", "cold build, -j1")]:
        rows = [(n, f) for n in ns for f in flavours if (metric, n, f) in bench.samples]
        if not rows:
            continue
        per_type = metric in ("check", "build")
        lines += [f"### {title}", "",
                  "| N | flavour | wall s | CPU s | CPU ratio | wall ratio |" + (" extra CPU ms/type |" if per_type else ""),
                  "|---|---|---|---|---|---|" + ("---|" if per_type else "")]
        for n, f in rows:
            wall = median([s[0] for s in bench.samples[(metric, n, f)]])
            cpu = median([s[1] for s in bench.samples[(metric, n, f)]])
            floor = bench.samples.get((metric, n, "floor"))
            if floor:
                fwall = median([s[0] for s in floor])
                fcpu = median([s[1] for s in floor])
                ratio, wratio = f"{cpu / fcpu:.2f}", f"{wall / fwall:.2f}"
                extra = f" {(cpu - fcpu) / n * 1000:+.2f} |" if per_type else ""
            else:
                ratio = wratio = "-"
                extra = " - |" if per_type else ""
            lines.append(f"| {n} | {f} | {wall:.2f} | {cpu:.2f} | {ratio} | {wratio} |{extra}")
        lines.append("")
    stack_rows = [f for f in flavours if ("stack", 0, f) in bench.samples]
    if stack_rows:
        lines += ["### the derive's own dependency stack, built alone from empty", "",
                  f"| flavour | wall s (-j{jobs}) | CPU s (-j{jobs}) | wall s (-j1) | CPU s (-j1) | "
                  "CPU (-j1) against derive_more |",
                  "|---|---|---|---|---|---|"]
        base = bench.samples.get(("stack-j1", 0, "derive_more"))
        for f in stack_rows:
            w, c = (median([s[i] for s in bench.samples[("stack", 0, f)]]) for i in (0, 1))
            w1, c1 = (median([s[i] for s in bench.samples[("stack-j1", 0, f)]]) for i in (0, 1))
            rel = f"{c1 / median([s[1] for s in base]):.2f}" if base else "-"
            lines.append(f"| {f} | {w:.2f} | {c:.2f} | {w1:.2f} | {c1:.2f} | {rel} |")
        lines.append("")
    return "\n".join(lines)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--n", type=int, nargs="+", default=[300, 1000])
    p.add_argument("--reps", type=int, default=3)
    p.add_argument("--only", default="check,build,cold,stack")
    p.add_argument("--flavours", default=",".join(gen.FLAVOURS))
    p.add_argument("--out", default=None, help="also write the table to this file")
    p.add_argument("--quarvel", default=os.path.join(os.path.dirname(HERE), "quarvel"),
                   help="the quarvel crate to measure (default: this repository's)")
    a = p.parse_args()
    flavours = a.flavours.split(",")
    if "floor" not in flavours:
        flavours.insert(0, "floor")
    only = set(a.only.split(","))
    env = cargo_env()
    crates = prepare(a.n, flavours, env, os.path.abspath(a.quarvel))
    bench = Bench(env)
    measure(bench, crates, a.n, flavours, a.reps, only)
    command = "python3 bench/run.py " + " ".join(sys.argv[1:])
    text = table(bench, a.n, flavours, a.reps, command.strip())
    print(text)
    if a.out:
        with open(a.out, "w") as f:
            f.write(text + "\n")
        # Every sample, for a look at the spread behind the medians.
        with open(os.path.splitext(a.out)[0] + ".samples.json", "w") as f:
            json.dump({f"{m} n={n} {fl}": v for (m, n, fl), v in bench.samples.items()}, f, indent=1)


if __name__ == "__main__":
    main()
