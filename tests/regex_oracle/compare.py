#!/usr/bin/env python3
"""Differential test of the path-pattern compiler against the Rust regex crate.

Builds the oracle (tests/regex_oracle, offline, from Debian's crates), runs it
and `velmor-pattern --tsv` over the corpus, and compares for every pattern:
accepted or refused, the capture names, the expression, and the compiler's
own messages (the engine's compile messages are worded differently and only
their outcome is compared). Exits 1 when any pattern disagrees that is not
listed in known_differences.txt, 77 (skip) when the oracle cannot be built
here (1 with VELMOR_CORPUS=1, which makes the Debian crates mandatory, as in
CI), 0 otherwise.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REGISTRY = "/usr/share/cargo/registry"
# The crates of Cargo.lock, from Debian's librust-regex-dev,
# librust-regex-syntax-dev, librust-aho-corasick-dev and librust-memchr-dev.
CRATES = ("regex-1.7.1", "regex-syntax-0.6.27", "aho-corasick-0.7.19", "memchr-2.5.0")
SKIP = 77
COMPILE_ERROR = "Wrong path pattern: "


def read_lines(path):
    """Lines without comments ("## ...") and blank lines, otherwise verbatim."""
    with open(path, encoding="utf-8", newline="\n") as f:
        text = f.read()
    return [line for line in text.split("\n") if line and not line.startswith("## ")]


def read_known(path):
    known = {}
    for line in read_lines(path):
        pattern, sep, reason = line.partition("\t")
        if not sep or not reason.strip():
            sys.exit(f"{path}: every entry needs a pattern, a tab and a reason: {line!r}")
        known[pattern] = reason.strip()
    return known


def skip(reason):
    if os.environ.get("VELMOR_CORPUS") == "1":
        sys.exit(f"regex oracle: {reason}")
    print(f"regex oracle: skipped: {reason}")
    sys.exit(SKIP)


def build_oracle(target_dir):
    cargo = shutil.which("cargo")
    if cargo is None:
        skip("cargo not found")
    for crate in CRATES:
        if not os.path.isdir(os.path.join(REGISTRY, crate)):
            skip(f"{REGISTRY}/{crate} is missing (install librust-{crate.rsplit('-', 1)[0]}-dev)")
    env = dict(os.environ, CARGO_TARGET_DIR=target_dir)
    command = [cargo, "build", "--offline", "--release", "--quiet",
               "--manifest-path", os.path.join(HERE, "Cargo.toml")]
    # cargo reads .cargo/config.toml from the working directory.
    result = subprocess.run(command, env=env, cwd=HERE)
    if result.returncode != 0:
        sys.exit("regex oracle: cargo build failed")
    return os.path.join(target_dir, "release", "velmor_regex_oracle")


def run_tsv(command, patterns):
    data = "".join(p + "\n" for p in patterns).encode("utf-8")
    result = subprocess.run(command, input=data, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        sys.exit(f"{command[0]} exited with status {result.returncode}")
    lines = result.stdout.decode("utf-8", errors="replace").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) != len(patterns):
        sys.exit(f"{command[0]}: {len(lines)} answers for {len(patterns)} patterns")
    answers = []
    for pattern, line in zip(patterns, lines):
        fields = line.split("\t")
        if len(fields) != 4 or fields[0] != pattern or fields[1] not in ("ok", "err"):
            sys.exit(f"{command[0]}: malformed answer for {pattern!r}: {line!r}")
        answers.append({"status": fields[1], "expression": fields[2],
                        "names": fields[3] if fields[1] == "ok" else None,
                        "message": fields[3] if fields[1] == "err" else None})
    return answers


def describe(answer):
    if answer["status"] == "ok":
        return f"ok names=[{answer['names']}] expression={answer['expression']}"
    return f"err {answer['message']}"


def disagreement(ours, theirs):
    """The first aspect in which the two answers differ, or None."""
    if ours["status"] != theirs["status"]:
        return "outcome"
    if ours["status"] == "ok":
        if ours["names"] != theirs["names"]:
            return "names"
        if ours["expression"] != theirs["expression"]:
            return "expression"
        return None
    ours_compile = ours["message"].startswith(COMPILE_ERROR)
    theirs_compile = theirs["message"].startswith(COMPILE_ERROR)
    if ours_compile != theirs_compile or (not ours_compile and ours["message"] != theirs["message"]):
        return "message"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="the velmor-pattern program")
    parser.add_argument("--target-dir", required=True, help="cargo target directory for the oracle")
    parser.add_argument("--patterns", default=os.path.join(HERE, "patterns.txt"))
    parser.add_argument("--known", default=os.path.join(HERE, "known_differences.txt"))
    parser.add_argument("--verbose", action="store_true", help="also list the known differences")
    args = parser.parse_args()

    oracle = build_oracle(os.path.abspath(args.target_dir))
    patterns = read_lines(args.patterns)
    known = read_known(args.known)
    ours = run_tsv([args.tool, "--tsv"], patterns)
    theirs = run_tsv([oracle], patterns)

    counts = {"outcome": 0, "both_ok": 0, "names": 0, "expressions": 0, "accepted": 0}
    unexpected, explained, stale = [], [], []
    for pattern, a, b in zip(patterns, ours, theirs):
        if a["status"] == b["status"]:
            counts["outcome"] += 1
            if a["status"] == "ok":
                counts["both_ok"] += 1
                counts["names"] += a["names"] == b["names"]
                counts["expressions"] += a["expression"] == b["expression"]
        counts["accepted"] += b["status"] == "ok"
        aspect = disagreement(a, b)
        if aspect is None:
            if pattern in known:
                stale.append(pattern)
        elif pattern in known:
            explained.append((pattern, aspect, a, b))
        else:
            unexpected.append((pattern, aspect, a, b))

    total = len(patterns)
    agreeing = total - len(unexpected) - len(explained)
    print(f"patterns: {total} ({counts['accepted']} accepted by the oracle)")
    print(f"same outcome: {counts['outcome']}/{total}")
    print(f"same names: {counts['names']}/{counts['both_ok']} accepted by both")
    print(f"same expression: {counts['expressions']}/{counts['both_ok']} accepted by both")
    print(f"full agreement: {agreeing}/{total} ({100.0 * agreeing / total:.1f}%)")
    print(f"known differences: {len(explained)} (listed: {len(known)})")
    print(f"unexpected differences: {len(unexpected)}")

    def show(entries, title):
        if entries:
            print(f"\n{title}:")
        for pattern, aspect, a, b in entries:
            reason = f"  [{known[pattern]}]" if pattern in known else ""
            print(f"  {pattern}  ({aspect}){reason}")
            print(f"      ours:   {describe(a)}")
            print(f"      theirs: {describe(b)}")

    if args.verbose:
        show(explained, "known differences")
    show(unexpected, "unexpected differences")
    if stale:
        print("\nlisted as known differences but agreeing now:")
        for pattern in stale:
            print(f"  {pattern}")
    missing = sorted(set(known) - set(patterns))
    if missing:
        print("\nlisted as known differences but not in the corpus:")
        for pattern in missing:
            print(f"  {pattern}")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
