#!/usr/bin/env python3
"""Splits quarvel's `cargo check` cost into running the derive and checking
what it generates, and prices single constructs of the generated code.

It writes the generated types' declarations (no derive) followed by the
derive's output as printed by quarvel-expand, once as is and once per
rewrite below, and measures `cargo check --lib` of each crate interleaved
with the floor and the quarvel crate of the same N:

  expanded        the derive's output, unchanged: quarvel minus running the derive
  no-as-display   `x = x.as_display()` written `x = x` (and its `use` dropped)
  no-as-dyn       `Some(x.as_dyn_error())` written `Some(x)` (and its `use` dropped)
  no-attrs        without the `#[allow(...)]` / `#[automatically_derived]` lines
  wildcard-arms   the `V { .. } => None` arms of `source` and the empty arms of
                  `provide` folded into one `_` arm
  plain           all four rewrites together

With --instructions it counts instead the instructions rustc executes for
each crate's check under valgrind's callgrind (all crates at once): slow, but
the same count every time whatever else the machine is doing, so it resolves
differences far below the noise of timings.

Usage: expansion_cost.py --expand build/quarvel-expand [--n 300] [--reps 5]
       [--quarvel PATH] [--instructions]
"""

import argparse
import os
import re
import shlex
import statistics
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen  # noqa: E402
import run  # noqa: E402


def no_as_display(code):
    code = re.sub(r"(\w+) = (\w+)\.as_display\(\)", r"\1 = \2", code)
    return code.replace("use quarvel::__private::AsDisplay as _;", "")


def no_as_dyn(code):
    code = re.sub(r"(self\.\w+)\.as_dyn_error\(\)", r"&\1", code)
    code = re.sub(r"(\w+)\.as_dyn_error\(\)", r"\1", code)
    code = code.replace("use quarvel::__private::NotAnError as _;", "")
    return code.replace("use quarvel::__private::AsDynError as _;", "")


def no_attrs(code):
    return re.sub(r"#\[(allow\([^\]]*\)|automatically_derived)\]", "", code)


EMPTY_ARM = re.compile(r"^(\s*)[\w:]+ \{ \.\. \} => (::core::option::Option::None,|\{\})$")


def wildcard_arms(code):
    """Arms that only return `None` (source) or do nothing (provide) folded
    into one `_` arm at the end of their match, as the floor writes them."""
    out, pending = [], None  # pending: (indent, body) of dropped arms
    for line in code.split("\n"):
        m = EMPTY_ARM.match(line)
        if m:
            pending = (m.group(1), m.group(2))
            continue
        if pending and line.strip() == "}" and len(line) - len(line.lstrip()) < len(pending[0]):
            out.append(f"{pending[0]}_ => {pending[1]}")
            pending = None
        out.append(line)
    return "\n".join(out)


REWRITES = {
    "expanded": lambda c: c,
    "no-as-display": no_as_display,
    "no-as-dyn": no_as_dyn,
    "no-attrs": no_attrs,
    "wildcard-arms": wildcard_arms,
    "plain": lambda c: wildcard_arms(no_attrs(no_as_dyn(no_as_display(c)))),
}


def declarations(types):
    out = []
    for t in types:
        out += gen.plain_decl(t, lambda t: [], lambda t, v: [], lambda t, v, f: "", "Debug")
    return "\n".join(out)


def rustc_command(crate, env):
    """The rustc command line with which cargo checks the crate itself."""
    run.touch(os.path.join(crate, "src", "lib.rs"))
    result = subprocess.run(["cargo", "check", "--lib", "-v"], cwd=crate, env=env, capture_output=True, text=True)
    lines = [line.strip() for line in result.stderr.splitlines() if line.strip().startswith("Running `")]
    if result.returncode != 0 or not lines:
        raise SystemExit(f"cargo check failed in {crate}:\n{result.stderr}")
    return shlex.split(lines[-1][len("Running `"):-1])


def instructions(crate, env):
    """Instructions rustc executes to check the crate (callgrind's total)."""
    command = rustc_command(crate, env)
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                            cwd=crate, env=env, capture_output=True, text=True)
    found = re.search(r"Collected : (\d+)", result.stderr)
    if result.returncode != 0 or not found:
        raise SystemExit(f"counting instructions failed in {crate}:\n{result.stderr[-3000:]}")
    return int(found.group(1))


def instruction_table(crates, env, n):
    names = list(crates)
    with ThreadPoolExecutor(max_workers=len(names)) as pool:
        counts = dict(zip(names, pool.map(lambda name: instructions(crates[name], env), names)))
    floor = counts["floor"]
    print(f"`cargo check --lib`, N={n}: instructions rustc executes (callgrind)")
    print("| crate | instructions (G) | ratio to floor | extra M instructions/type |")
    print("|---|---|---|---|")
    for name in names:
        print(f"| {name} | {counts[name] / 1e9:.3f} | {counts[name] / floor:.3f} | "
              f"{(counts[name] - floor) / n / 1e6:+.2f} |")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--expand", required=True, help="the quarvel-expand tool")
    p.add_argument("--n", type=int, default=300)
    p.add_argument("--reps", type=int, default=5)
    p.add_argument("--quarvel", default=os.path.join(os.path.dirname(HERE), "quarvel"))
    p.add_argument("--instructions", action="store_true", help="count instructions instead of timing")
    a = p.parse_args()
    quarvel = os.path.abspath(a.quarvel)
    out = os.path.join(HERE, "work", f"expanded-n{a.n}", "generated")
    types = gen.generate(a.n, out, 7, quarvel)
    expanded = subprocess.run([a.expand, os.path.join(out, "quarvel", "src", "lib.rs")], check=True,
                              capture_output=True, text=True).stdout
    decls = declarations(types)
    env = run.cargo_env()
    crates = {"floor": os.path.join(out, "floor"), "quarvel": os.path.join(out, "quarvel")}
    for name, rewrite in REWRITES.items():
        root = os.path.join(HERE, "work", f"expanded-n{a.n}", name)
        manifest = gen.manifest("quarvel", quarvel).replace('name = "bench_quarvel"', f'name = "bench_{name.replace("-", "_")}"')
        gen.write(os.path.join(root, "Cargo.toml"), manifest)
        gen.write(os.path.join(root, "src", "lib.rs"), gen.prelude() + "\n" + decls + "\n" + rewrite(expanded) + "\n")
        crates[name] = root
    for crate in crates.values():
        run.timed(["cargo", "check", "--lib"], crate, env)
    if a.instructions:
        instruction_table(crates, env, a.n)
        return
    samples = {name: [] for name in crates}
    names = list(crates)
    for rep in range(a.reps):
        for name in names[rep % len(names):] + names[:rep % len(names)]:
            run.touch(os.path.join(crates[name], "src", "lib.rs"))
            samples[name].append(run.timed(["cargo", "check", "--lib"], crates[name], env))
    floor = statistics.median(s[1] for s in samples["floor"])
    print(f"`cargo check --lib`, N={a.n}, medians of {a.reps} interleaved runs")
    print("| crate | wall s | CPU s | CPU ratio to floor | extra CPU ms/type |")
    print("|---|---|---|---|---|")
    for name in names:
        wall = statistics.median(s[0] for s in samples[name])
        cpu = statistics.median(s[1] for s in samples[name])
        print(f"| {name} | {wall:.2f} | {cpu:.2f} | {cpu / floor:.2f} | {(cpu - floor) / a.n * 1000:+.2f} |")


if __name__ == "__main__":
    main()
