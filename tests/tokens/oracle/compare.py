#!/usr/bin/env python3
"""Compares our lexer with the compiler's `str::parse::<TokenStream>`.

Usage:
  compare.py --cases FILE.py      a Python file that defines `cases`, a list of texts
  compare.py FILE.rs ...          whole source files, one case each

Each case runs through the compiler on its own, so that a lexer diagnostic
(which the compiler reports without failing the parse) counts as an error,
as our lexer reports it. Needs rustc and g++; works in a temporary folder.
Prints every mismatch and a count; exits 1 on any mismatch.
"""
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))


def build(work, dump=None):
    """The probe macro and, unless `dump` names one already built, our dump program."""
    subprocess.run(["rustc", "--edition", "2021", "--crate-type", "proc-macro", os.path.join(HERE, "probe.rs"),
                    "-o", os.path.join(work, "libprobe.so")], check=True, capture_output=True)
    with open(os.path.join(work, "user.rs"), "w") as f:
        f.write("extern crate probe;\nprobe::probe!();\nfn main() {}\n")
    if dump:
        return
    sources = [os.path.join(ROOT, "platform", "tokens", n) for n in os.listdir(os.path.join(ROOT, "platform", "tokens"))
               if n.endswith(".cpp")]
    subprocess.run(["g++", "-std=c++20", "-O2", "-I" + ROOT, os.path.join(HERE, "dump.cpp")] + sources +
                   ["-o", os.path.join(work, "dump")], check=True)


def compiler(work, index, text):
    d = os.path.join(work, f"c{index}")
    os.makedirs(d, exist_ok=True)
    inp, outp = os.path.join(d, "in.txt"), os.path.join(d, "out.txt")
    with open(inp, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    p = subprocess.run(["rustc", "--edition", "2021", "--extern", "probe=" + os.path.join(work, "libprobe.so"),
                        os.path.join(work, "user.rs"), "--emit=metadata", "-o", os.path.join(d, "x.rmeta")],
                       env=dict(os.environ, PROBE_IN=inp, PROBE_OUT=outp), capture_output=True, text=True)
    errors = [e for e in re.findall(r"^error(?:\[\w+\])?: (.*)$", p.stderr, re.M) if not e.startswith("aborting")]
    if not os.path.exists(outp):
        return "ERR", errors
    result = open(outp, encoding="utf-8", newline="").read().split("\n", 1)[1].rstrip("\n")
    return ("ERR" if errors else result), errors


def main():
    args = sys.argv[1:]
    if args[:1] == ["--cases"]:
        ns = {}
        exec(open(args[1], encoding="utf-8").read(), ns)
        cases = ns["cases"]
    else:
        cases = [open(a, encoding="utf-8", newline="").read() for a in args]
    with tempfile.TemporaryDirectory() as work:
        build(work)
        with ThreadPoolExecutor(4) as ex:
            theirs = list(ex.map(lambda a: compiler(work, *a), enumerate(cases)))
        joined = os.path.join(work, "all.txt")
        with open(joined, "w", encoding="utf-8", newline="") as f:
            f.write("\x1e".join(cases))
        ours = subprocess.run([os.path.join(work, "dump"), joined], capture_output=True).stdout.decode("utf-8")
        ours = [x.rstrip("\n") for x in ours.split("===\n")[1:]]
    bad = 0
    for text, (want, errors), got in zip(cases, theirs, ours):
        if want != got:
            bad += 1
            print("MISMATCH", repr(text[:200]))
            print("  compiler:", want[:400], errors[:3])
            print("  ours    :", got[:400])
    print(f"{len(cases)} cases, {bad} mismatches")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
