#!/usr/bin/env python3
"""Measures what each source of the macro crate's core adds to a unity unit,
and what each unit of the build's fixed plan (CORE_UNITS in
codegen/core_build.rs) comes to with them.

A clean build compiles the core as those units in parallel and waits for the
largest, so the split should be even. Source size predicts a file's cost
poorly (templates and inline code weigh far more per byte in some files than
in others: 0.04 to 0.7 M instructions per KB), so move the split where these
figures say, after large changes to the core.

A source's cost here is the instructions g++ runs (valgrind, so the figure
does not depend on the machine's load) to compile the whole core as one
unit, minus those for the whole core without that source: what it adds to
a unit that already holds the rest, its share of the templates and inline
functions the others instantiate too not counted again. Flags: the crate's
debug build (-Og with core_build.rs's spare-pass list).

    python3 bench/unit_costs.py [-j N]   # a few minutes with -j 8
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD_RS = open(os.path.join(ROOT, "codegen", "core_build.rs")).read()


def listed(name):
    """The strings of the `const NAME: &[&str]` list in codegen/core_build.rs."""
    return re.findall(r'"([^"]*)"', re.search(r"const " + name + r": &\[&str\] = &\[(.*?)\];", BUILD_RS, re.S).group(1))


def planned_units():
    """CORE_UNITS of codegen/core_build.rs: the members of each unit."""
    body = re.search(r"const CORE_UNITS: &\[&\[&str\]\] = &\[(.*?)\n\];", BUILD_RS, re.S).group(1)
    return [re.findall(r'"([^"]*)"', unit) for unit in re.findall(r"&\[(.*?)\]", body, re.S)]


def unit_of(source, units):
    for i, members in enumerate(units):
        if any(source.startswith(m) if m.endswith("/") else source == m for m in members):
            return i
    return None


# What the macro crate does not compile, and the flags of its debug build.
LEFT_OUT = set(listed("MACRO_UNUSED_SOURCES"))
SPARE_PASSES = listed("GCC_SPARE_PASSES")


def tracked(pattern):
    out = subprocess.run(["git", "ls-files", pattern], cwd=ROOT, capture_output=True, text=True, check=True)
    return [line for line in out.stdout.split("\n") if line]


def command_instructions(command, work, name):
    """Instructions of `command` and its children under cachegrind; `name`
    keeps its counts apart from those of commands run beside it in `work`."""
    out = os.path.join(work, name + ".cg.%p")
    subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no", "--trace-children=yes",
                    "--cachegrind-out-file=" + out, *command],
                   cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    total = 0
    prefix = os.path.basename(out).split("%")[0]
    for file in os.listdir(work):
        if file.startswith(prefix):
            with open(os.path.join(work, file)) as f:
                found = re.search(r"^summary: (\d+)", f.read(), re.M)
            if found:
                total += int(found.group(1))
            os.remove(os.path.join(work, file))
    return total


def instructions(source, work):
    return command_instructions(["g++", "-std=c++20", "-fPIC", "-fvisibility=hidden", "-Og", *SPARE_PASSES,
                                 "-I" + ROOT, "-c", source, "-o", os.devnull], work, os.path.basename(source))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("-j", "--jobs", type=int, default=min(8, os.cpu_count() or 1))
    args = parser.parse_args()
    headers = [h for h in tracked("platform/*.hpp") + tracked("router/*.hpp") + tracked("codegen/src/*.hpp")
               if os.path.basename(h) != "local_host.hpp"]
    sources = [s for s in tracked("platform/*.cpp") + tracked("router/src/*.cpp") + tracked("codegen/src/*.cpp")
               if s not in LEFT_OUT]
    with tempfile.TemporaryDirectory() as work:
        prelude = "".join('#include "{}"\n'.format(h) for h in headers)
        files = {"": os.path.join(work, "all.cpp")}
        with open(files[""], "w") as f:
            f.write(prelude + "".join('#include "{}"\n'.format(s) for s in sources))
        for i, src in enumerate(sources):
            files[src] = os.path.join(work, "without{}.cpp".format(i))
            with open(files[src], "w") as f:
                f.write(prelude + "".join('#include "{}"\n'.format(s) for s in sources if s != src))
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            counts = dict(zip(files, pool.map(lambda k: instructions(files[k], work), files)))
    whole = counts.pop("")
    version = subprocess.run(["g++", "-dumpfullversion"], capture_output=True, text=True).stdout.strip()
    print(f"Millions of instructions each source adds to a unit (g++ {version}; the whole core as one unit: "
          f"{whole / 1e6:.0f}):")
    units = planned_units()
    totals = [0] * len(units)
    for src in sorted(counts):
        cost = max(1, round((whole - counts[src]) / 1e6))
        unit = unit_of(src, units)
        if unit is not None:
            totals[unit] += cost
        print(f"  {src:45} {cost:6}   unit {unit + 1 if unit is not None else '-'}")
    print("CORE_UNITS as planned, the sources' costs summed (each unit also parses the headers once):")
    for i, total in enumerate(totals):
        print(f"  unit {i + 1}: {total} M")


if __name__ == "__main__":
    main()
