#!/usr/bin/env python3
"""Compiler-driven tests: real rustc against the macros and the stand-in.

Usage: tests/ui/run.py [--bless] [-j N] [NAME_SUBSTRING ...]

The stand-in framework is built once with cargo (debug profile, offline);
then every case is compiled by rustc directly, in parallel, against that
build (`--extern velmor_web=<rlib> -L dependency=<deps dir>`):

  pass/*.rs    must compile and run successfully. A file that contains a
               `#[test]` or `#[velmor_web::test]` function is built with
               `--test` and run as a test harness; any other is built and
               run as a program.
  deep/*.rs    the same, for cases that nest about as deep as rustc itself
               goes (rustfmt cannot format them, so tests/expand_e2e, which
               takes the pass cases, leaves them out).
  fail/*.rs    must fail to compile (as a program, so it needs a `main`),
               and its diagnostics must equal the file `<case>.stderr` next
               to it.
  expand/*.rs  `RUSTC_BOOTSTRAP=1 rustc -Zunpretty=expanded` output must
               equal the file `<case>.expanded` next to it.
  log/*.rs     built by `RUST_LOG=warn cargo build` as the `src/main.rs` of a
               package that depends on the stand-in framework; the log
               records cargo shows (the lines that start with `[`) must
               equal the file `<case>.log` next to it.

Format of a `.stderr` file: one line per error diagnostic, in the order
rustc reports them, as

    LINE:COL: error: MESSAGE

where LINE:COL (1-based) is the start of the diagnostic's primary span in
the case file; a span inside a macro expansion is followed out to the
invocation in the case file, and `-:-` stands where there is none. Each
child message that rustc attaches without a span of its own (such as the
"message: ..." of a panicking attribute) follows as an indented line
`    = help: MESSAGE` (or `= note:`). Newlines inside a message are written
as `\\n`. Warnings and the closing "aborting due to" summary are left out.

`--bless` writes the expected files from what the compiler says now. The
run ends with the line "N passed, M failed" and exits non-zero when a case
failed.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

UI_DIR = Path(__file__).resolve().parent
ROOT = UI_DIR.parent.parent
TEST_FN = re.compile(r"#\[\s*(?:::)?(?:velmor_web\s*::\s*)?(?:rt\s*::\s*)?test\s*[\](]")


def build_support():
    """Builds velmor_web with cargo; returns (rlib, deps dir, target dir)."""
    cargo = os.environ.get("CARGO", "cargo")
    cmd = [cargo, "build", "-p", "velmor_web", "--offline", "--message-format=json"]
    proc = subprocess.run(cmd, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    rlib = None
    deps = None
    rendered = []
    for line in proc.stdout.splitlines():
        try:
            msg = json.loads(line)
        except json.JSONDecodeError:
            continue
        if msg.get("reason") == "compiler-message":
            rendered.append(msg["message"].get("rendered") or "")
        if msg.get("reason") == "compiler-artifact" and msg["target"]["name"] == "velmor_web" and "lib" in msg["target"]["kind"]:
            # Cargo lists the rlib as copied up into the profile directory and
            # the metadata in deps/, where the hashed rlib sits too.
            for f in msg["filenames"]:
                if f.endswith(".rlib"):
                    rlib = Path(f)
                elif f.endswith(".rmeta"):
                    deps = Path(f).parent
                    hashed = Path(f).with_suffix(".rlib")
                    if hashed.exists():
                        rlib = hashed
    if proc.returncode != 0 or rlib is None:
        sys.stderr.write("".join(rendered) + proc.stderr)
        sys.stderr.write("\nerror: building the stand-in framework failed: {}\n".format(" ".join(cmd)))
        sys.exit(2)
    if deps is None:
        deps = rlib.parent / "deps"
    return rlib, deps, deps.parent.parent


def rustc_base(rlib, deps):
    return [
        os.environ.get("RUSTC", "rustc"),
        "--edition", "2021",
        "--extern", "velmor_web={}".format(rlib),
        "-L", "dependency={}".format(deps),
    ]


def primary_location(diag, case_path):
    """LINE:COL of the primary span in the case file, following expansions."""
    spans = [s for s in diag.get("spans", []) if s.get("is_primary")]
    span = spans[0] if spans else None
    while span is not None:
        if Path(span["file_name"]).name == case_path.name and not span["file_name"].startswith("<"):
            return "{}:{}".format(span["line_start"], span["column_start"])
        expansion = span.get("expansion")
        span = expansion.get("span") if expansion else None
    return "-:-"


def one_line(text):
    return text.rstrip("\n").replace("\n", "\\n")


def diagnostics_text(stderr, case_path):
    lines = []
    for raw in stderr.splitlines():
        try:
            diag = json.loads(raw)
        except json.JSONDecodeError:
            continue
        if diag.get("$message_type", "diagnostic") != "diagnostic" or diag.get("level") != "error":
            continue
        if re.match(r"aborting due to", diag.get("message", "")):
            continue
        lines.append("{}: error: {}".format(primary_location(diag, case_path), one_line(diag["message"])))
        for child in diag.get("children", []):
            if not child.get("spans") and child.get("message"):
                lines.append("    = {}: {}".format(child["level"], one_line(child["message"])))
    return "".join(line + "\n" for line in lines)


def rendered_errors(stderr):
    out = []
    for raw in stderr.splitlines():
        try:
            diag = json.loads(raw)
        except json.JSONDecodeError:
            out.append(raw + "\n")
            continue
        if diag.get("rendered"):
            out.append(diag["rendered"])
    return "".join(out)


def diff(expected, actual):
    import difflib
    return "".join(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True), "expected", "actual"))


def run_case(kind, case, rlib, deps, out_root, bless):
    """Returns (ok, report)."""
    out_dir = out_root / kind / case.stem
    if out_dir.exists():
        shutil.rmtree(out_dir)
    out_dir.mkdir(parents=True)
    source = case.read_text()
    base = rustc_base(rlib, deps)
    if kind in ("pass", "deep"):
        is_test = bool(TEST_FN.search(source))
        exe = out_dir / case.stem
        cmd = base + (["--test"] if is_test else ["--crate-type", "bin"]) + ["-o", str(exe), str(case)]
        proc = subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True)
        if proc.returncode != 0:
            return False, "does not compile:\n" + proc.stderr
        try:
            run = subprocess.run([str(exe)], cwd=out_dir, capture_output=True, text=True, timeout=120)
        except subprocess.TimeoutExpired:
            return False, "timed out after 120 s"
        if run.returncode != 0:
            return False, "exited with {}:\n{}{}".format(run.returncode, run.stdout, run.stderr)
        return True, ""
    if kind == "fail":
        expected_path = case.with_suffix(".stderr")
        cmd = base + ["--crate-type", "bin", "--error-format=json", "--emit=metadata", "-o", str(out_dir / "out.rmeta"), str(case)]
        proc = subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True)
        if proc.returncode == 0:
            return False, "compiled, but was expected to fail"
        actual = diagnostics_text(proc.stderr, case)
        if not actual:
            return False, "failed without an error diagnostic:\n" + rendered_errors(proc.stderr)
        return compare(expected_path, actual, bless, rendered_errors(proc.stderr))
    if kind == "expand":
        expected_path = case.with_suffix(".expanded")
        crate_type = "bin" if re.search(r"\bfn\s+main\s*\(", source) else "lib"
        cmd = base + ["--crate-type", crate_type, "-Zunpretty=expanded", str(case)]
        env = dict(os.environ, RUSTC_BOOTSTRAP="1")
        proc = subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True, env=env)
        if proc.returncode != 0:
            return False, "expansion failed:\n" + proc.stderr
        return compare(expected_path, proc.stdout, bless, "")
    if kind == "log":
        expected_path = case.with_suffix(".log")
        package = out_dir / "package"
        (package / "src").mkdir(parents=True)
        (package / "Cargo.toml").write_text(
            '[package]\nname = "ui_log_{}"\nversion = "0.1.0"\nedition = "2021"\n\n[dependencies]\n'
            'velmor_web = {{ path = "{}" }}\n\n[workspace]\n'.format(case.stem, ROOT / "support" / "velmor_web"))
        (package / "src" / "main.rs").write_text(source)
        cargo = os.environ.get("CARGO", "cargo")
        env = dict(os.environ, RUST_LOG="warn", CARGO_TARGET_DIR=str(deps.parent.parent))
        proc = subprocess.run([cargo, "build", "--offline"], cwd=package, capture_output=True, text=True, env=env)
        if proc.returncode != 0:
            return False, "does not build:\n" + proc.stderr
        actual = "".join(line + "\n" for line in proc.stderr.splitlines() if line.startswith("["))
        return compare(expected_path, actual, bless, proc.stderr)
    return False, "unknown kind " + kind


def compare(expected_path, actual, bless, context):
    if bless:
        expected_path.write_text(actual)
        return True, ""
    if not expected_path.exists():
        return False, "no {} (run with --bless to write it); the compiler said:\n{}".format(expected_path.name, actual)
    expected = expected_path.read_text()
    if expected == actual:
        return True, ""
    report = "differs from {}:\n{}".format(expected_path.name, diff(expected, actual))
    if context:
        report += "\nfull output:\n" + context
    return False, report


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bless", action="store_true", help="write the expected files")
    parser.add_argument("-j", "--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("filters", nargs="*", help="run only cases whose path contains one of these")
    args = parser.parse_args()

    kinds = ["pass", "deep", "fail", "expand", "log"]
    cases = []
    for kind in kinds:
        for case in sorted((UI_DIR / kind).glob("*.rs")):
            rel = "{}/{}".format(kind, case.name)
            if not args.filters or any(f in rel for f in args.filters):
                cases.append((kind, case))

    rlib, deps, target = build_support()
    out_root = target / "ui"
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [(kind, case, pool.submit(run_case, kind, case, rlib, deps, out_root, args.bless)) for kind, case in cases]
        finish(("{}/{}".format(kind, case.name), *outcome(future)) for kind, case, future in futures)


def outcome(future):
    """A case's (ok, report), or a failure that names the runner's own error."""
    try:
        return future.result()
    except Exception as e:  # a bug in the runner itself
        return False, "runner error: {!r}".format(e)


def finish(results, ok_reports=False):
    """Prints each (name, ok, report) in order, as it comes, as "ok NAME" (with the report
    when ok_reports) or "FAILED NAME: REPORT", then "N passed, M failed", and
    exits non-zero when one failed. The test runners end with it."""
    passed = failed = 0
    for name, ok, report in results:
        if ok:
            passed += 1
            print("ok      {}{}".format(name, ": " + report if ok_reports else ""))
        else:
            failed += 1
            print("FAILED  {}: {}".format(name, report.rstrip()))
    print("{} passed, {} failed".format(passed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
