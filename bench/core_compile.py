#!/usr/bin/env python3
"""What compiling the core costs a clean build of the macro crate, counted in
instructions so that it does not depend on the machine's load.

A clean build compiles the core as a few unity units in parallel (see
codegen/core_build.rs), and waits for the largest: that unit is the core's
share of the build's critical path. This builds the macro crate of each
checkout given (default: this one) from an empty target directory at `-j N`,
takes each unit's command line from what the build script logged, and counts the
instructions of running it again under valgrind (cachegrind). The times of
bench/clean_build.sh move by a tenth from one run to the next on a shared
machine; these counts move by less than a thousandth, so they show a change
of a few percent in the core's compile cost.

    python3 bench/core_compile.py [-j N] [TREE...]

Prints, per checkout, the units' instructions (G) and their largest, and
the largest and the sum against those of the first checkout.
"""
import argparse
import concurrent.futures
import glob
import os
import shlex
import subprocess
import tempfile

from unit_costs import command_instructions

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def unit_commands(tree, jobs, work):
    """The compiler command line of each unity unit of a clean build of `tree`."""
    target = tempfile.mkdtemp(prefix="target-", dir=work)
    subprocess.run(["cargo", "build", "-j", str(jobs), "--offline", "--quiet", "-p", "velmor_web_codegen"],
                   cwd=tree, env=dict(os.environ, CARGO_TARGET_DIR=target), check=True,
                   stdout=subprocess.DEVNULL)
    outputs = glob.glob(os.path.join(target, "debug", "build", "velmor_web_codegen-*", "output"))
    commands = []
    for output in outputs:
        for line in open(output, errors="replace"):
            # The cc crate logs each command it runs as `running: "prog" "arg" ...`.
            if not line.startswith("running: ") or " \"-c\" " not in line:
                continue
            args = shlex.split(line[len("running: "):])
            out = args.index("-o")
            args[out + 1] = os.devnull
            source = args[args.index("-c") + 1]
            commands.append((os.path.basename(source)[: -len(".cpp")], args))
    if not commands:
        raise SystemExit(f"{tree}: the build script logged no compiler command")
    return sorted(commands)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("-j", "--jobs", type=int, default=2, help="the build's -j (default 2)")
    parser.add_argument("trees", nargs="*", default=[ROOT])
    args = parser.parse_args()
    trees = [os.path.abspath(t) for t in args.trees]
    first = None
    with tempfile.TemporaryDirectory() as work:
        for tree in trees:
            commands = unit_commands(tree, args.jobs, work)
            with concurrent.futures.ThreadPoolExecutor(max_workers=len(commands)) as pool:
                counts = list(pool.map(lambda c: command_instructions(c[1], work, c[0]), commands))
            largest, total = max(counts), sum(counts)
            units = "  ".join(f"{name} {count / 1e9:.3f}" for (name, _), count in zip(commands, counts))
            print(f"{tree}\n  units (G instructions): {units}")
            line = f"  largest {largest / 1e9:.3f} G, sum {total / 1e9:.3f} G"
            if first is None:
                first = (largest, total)
            else:
                line += f"; against the first: largest {largest / first[0]:.3f}, sum {total / first[1]:.3f}"
            print(line)


if __name__ == "__main__":
    main()
