#!/usr/bin/env python3
"""velmor-expand against the compiler.

Usage: tests/expand_e2e/run.py [--expand PATH] [-j N]

PATH is the velmor-expand program (default: $VELMOR_EXPAND, else
build/dev/velmor-expand, which `cmake --preset dev && cmake --build --preset
dev` makes). The stand-in framework is built once with cargo, as by
tests/ui/run.py, whose helpers this script reuses; every program below is
compiled by rustc against that build.

Programs. examples/hello/src/main.rs (as a program and as a test harness),
the cases of tests/ui/pass and those of tests/expand_e2e/cases are
expanded by `velmor-expand --raw`, by `velmor-expand` with no rustfmt to
run (laid out by the tool itself, which must say so once) and, when
rustfmt is on PATH, by `velmor-expand` (formatted). A case that is a directory is a crate: its
root is main.rs, with `mod name;` lines for the other files, and every file
of it is expanded. Each expansion must succeed with no message but
warnings at places of the file, and leave no velmor attribute behind (the
framework's own runtime attribute `velmor_web::rt::main`/`test` is not ours
and stays) but those it announces with a warning, as many as WARNINGS
expects (inside a macro_rules!, or a name that cannot be told from the
file). The attributes looked for go by the macros' names and by the aliases
the file's `use` declarations give them. Then the expanded source is
compiled and run like the original: a program must print exactly what the
original prints; a test harness must list the same tests and pass.

Errors. For each case of ERROR_CASES, the errors of `velmor-expand --raw`
(FILE:LINE:COL[-LINE:COL]: error: MESSAGE) must be the errors rustc reports
for that file, as `LINE:COL: error: MESSAGE` (tests/ui/run.py's reading of
rustc's JSON diagnostics). Both are compared as sorted lists: rustc reports
the `compile_error!` invocations of an expansion in the order of its own
expansion queue, not in source order. A panicking attribute, which rustc
reports as "custom attribute panicked" with a "message: ..." note, is
velmor-expand's "macro panicked: ...".

The run ends with "N passed, M failed" and exits non-zero when a check
failed.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "tests" / "ui"))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import run as ui  # noqa: E402  (tests/ui/run.py)

EXAMPLE = ROOT / "examples" / "hello" / "src" / "main.rs"
PASS_DIR = ROOT / "tests" / "ui" / "pass"
FAIL_DIR = ROOT / "tests" / "ui" / "fail"
CASES_DIR = HERE / "cases"

# Files in which velmor-expand leaves attributes to the compiler, and how
# many (each with a warning).
WARNINGS = {
    "tests/ui/pass/runtime_through_macro_rules.rs": 2,  # inside macro_rules! bodies
    "tests/expand_e2e/cases/crate_root/users.rs": 1,  # `get` from `use super::*` of another file
}

# Pass cases whose expansion is no source text the compiler takes.
SKIPPED_PASS_CASES = {
    "route_wrap_string_literals.rs": "its expansion holds a literal with a text direction control character, "
    "which the compiler refuses in source text (as in the compiler's own -Zunpretty=expanded)",
}

# Cases whose errors all come from the velmor macros (the runtime
# attribute's own errors are not velmor-expand's to report).
ERROR_CASES = [
    "route_args.rs",
    "route_without_path.rs",
    "route_path_panic.rs",
    "route_malformed_pattern.rs",
    "scope_errors.rs",
    "scope_path_panic.rs",
]

# The macros' names, from the core's table (codegen/src/macros.def and the
# methods of codegen/src/route/methods.def), as a regular expression.
MACROS = "|".join(
    re.findall(r"^VELMOR_MACRO\((\w+),", (ROOT / "codegen/src/macros.def").read_text(), re.M)
    + re.findall(r"^VELMOR_METHOD\(\w+, \"\w+\", (\w+)\)", (ROOT / "codegen/src/route/methods.def").read_text(), re.M))
# An attribute naming one of our macros (or an alias), bare or by a path
# (`velmor_web::get`), in raw (`# [ get (`) or formatted (`#[get(`) form, is
# looked for by leftover_attributes; the framework runtime's
# `rt::main`/`rt::test` and the built-in `#[test]` are not ours.
# String and character literals, whose text (doc comments included) may
# quote an attribute.
LITERAL = re.compile(r'r(#*)"[\s\S]*?"\1' r'|"(?:\\[\s\S]|[^"\\])*"' r"|'(?:\\[\s\S]|[^'\\])'")
TOOL_ERROR = re.compile(r"^(?:.*?):(\d+):(\d+)(?:-\d+:\d+)?: error: (.*)$")
TOOL_WARNING = re.compile(r"^(?:.*?):\d+:\d+: warning: ")
LEFT_WARNING = re.compile(r"^(?:.*?):\d+:\d+: warning: .* is not expanded")
# A `use` declaration of the framework or of the macro crate.
VELMOR_USE = re.compile(r"\buse\s+(?:::\s*)?velmor_web(?:_codegen)?\b[^;]*;")


def velmor_names(original):
    """The names the velmor attributes go by in a file: the macros' own, the
    aliases its `use` declarations give them (`get as fetch`), and whether a
    bare `test` is velmor's (imported by that name) or the built-in one."""
    names = set(MACROS.split("|"))
    bare_test = False
    for decl in VELMOR_USE.finditer(LITERAL.sub('""', original)):
        text = decl.group(0)
        for alias in re.finditer(r"\b(" + MACROS + r")\s+as\s+([A-Za-z_][A-Za-z0-9_]*)", text):
            names.add(alias.group(2))
        if re.search(r"\btest\b(?!\s+as\b)", text):
            bare_test = True
    return names, bare_test


def leftover_attributes(source, original):
    """The velmor attributes left in an expanded source."""
    names, bare_test = velmor_names(original)
    attr = re.compile(r"#\s*!?\s*\[\s*((?:(?:::\s*)?[A-Za-z_][A-Za-z0-9_]*\s*::\s*)*)(" +
                      "|".join(sorted(names)) + r")\s*[(\]]")
    found = []
    for m in attr.finditer(LITERAL.sub('""', source)):
        prefix = re.sub(r"\s+", "", m.group(1))
        name = m.group(2)
        if prefix.endswith("rt::"):
            continue
        if name == "test" and prefix == "" and not bare_test:
            continue
        found.append(re.sub(r"\s+", "", m.group(0)))
    return found


def compile_and_run(source_path, out_dir, as_test, rlib, deps):
    """Compiles a program (or a test harness) and runs it; returns
    (ok, stdout or report). A harness is run with --list and then for real;
    its listing is returned."""
    out_dir.mkdir(parents=True, exist_ok=True)
    exe = out_dir / "prog"
    # The expanded source no longer uses the imported macros.
    cmd = ui.rustc_base(rlib, deps) + ["-A", "unused_imports"]
    cmd += (["--test"] if as_test else ["--crate-type", "bin"]) + ["-o", str(exe), str(source_path)]
    proc = subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True)
    if proc.returncode != 0:
        return False, "does not compile:\n" + proc.stderr
    try:
        if as_test:
            listing = subprocess.run([str(exe), "--list"], cwd=out_dir, capture_output=True, text=True, timeout=120)
            if listing.returncode != 0:
                return False, "--list exited with {}:\n{}".format(listing.returncode, listing.stderr)
        run = subprocess.run([str(exe)], cwd=out_dir, capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        return False, "timed out after 120 s"
    if run.returncode != 0:
        return False, "exited with {}:\n{}{}".format(run.returncode, run.stdout, run.stderr)
    return True, listing.stdout if as_test else run.stdout


# What velmor-expand says when it lays the output out without rustfmt.
NO_RUSTFMT = "/nonexistent/rustfmt"
LAID_OUT_WARNING = "velmor-expand: warning: `{}` not found; the output is laid out without it".format(NO_RUSTFMT)


def expand(tool, source_path, mode):
    cmd = [str(tool)] + (["--raw"] if mode == "raw" else []) + [str(source_path)]
    env = dict(os.environ, RUSTFMT=NO_RUSTFMT) if mode == "laid out" else None
    return subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True, env=env)


def check_program(tool, program, as_test, modes, rlib, deps, out_root):
    """One program (a file, or a crate directory whose root is main.rs): the
    original against each expansion. Returns a list of (name, ok, report)."""
    if program.is_dir():
        root = program / "main.rs"
        files = sorted(program.rglob("*.rs"))
    else:
        root = program
        files = [program]
    name = program.relative_to(ROOT)
    if as_test:
        name = "{} as a test harness".format(name)
    base = out_root / (program.stem + ("-test" if as_test else ""))
    ok, expected = compile_and_run(root, base / "original", as_test, rlib, deps)
    if not ok:
        return [("{} (original)".format(name), False, expected)]
    results = []
    for mode in modes:
        label = "{} ({})".format(name, mode)
        problem = None
        left_total = 0
        for source_path in files:
            rel = source_path.relative_to(ROOT)
            proc = expand(tool, source_path, mode)
            # Warnings at places of the file only: what is left unexpanded,
            # and the path compiler's (an unnamed tail); laid out, also the
            # one that says rustfmt is not there, once.
            lines = proc.stderr.splitlines()
            if mode == "laid out":
                if lines.count(LAID_OUT_WARNING) != 1:
                    problem = "velmor-expand {} without rustfmt does not say so once:\n{}".format(rel, proc.stderr)
                    break
                lines.remove(LAID_OUT_WARNING)
            said = [l for l in lines if LEFT_WARNING.match(l)]
            if proc.returncode != 0 or not all(TOOL_WARNING.match(l) for l in lines):
                problem = "velmor-expand {} exited with {}:\n{}".format(rel, proc.returncode, proc.stderr)
                break
            want = WARNINGS.get(str(rel), 0)
            if len(said) != want:
                problem = "velmor-expand {} left {} attributes with a warning, not {}:\n{}".format(
                    rel, len(said), want, proc.stderr)
                break
            # The raw form is one line; the others have a line per statement.
            if mode != "raw" and proc.stdout.count("\n") < 2 and source_path.read_text().count("\n") > 2:
                problem = "{} is not {}:\n{}".format(rel, mode, proc.stdout[:2000])
                break
            left = leftover_attributes(proc.stdout, source_path.read_text())
            if len(left) != len(said):
                problem = "{}: attributes left unexpanded: {} (warned about: {})".format(rel, ", ".join(left) or "none", len(said))
                break
            left_total += len(left)
            expanded = base / mode.replace(" ", "_") / source_path.relative_to(program if program.is_dir() else program.parent)
            expanded.parent.mkdir(parents=True, exist_ok=True)
            expanded.write_text(proc.stdout)
        if problem:
            results.append((label, False, problem))
            continue
        expanded_root = base / mode.replace(" ", "_") / (root.relative_to(program) if program.is_dir() else root.name)
        ok, actual = compile_and_run(expanded_root, base / mode.replace(" ", "_"), as_test, rlib, deps)
        if not ok:
            results.append((label, False, "{} ({})".format(actual, expanded_root)))
        elif actual != expected:
            what = "test list" if as_test else "output"
            results.append((label, False, "{} differs from the original's:\n{}".format(what, ui.diff(expected, actual))))
        else:
            if as_test:
                what = "same test list ({} tests), all pass".format(expected.count(": test\n"))
            else:
                what = "same output ({} lines)".format(expected.count("\n"))
            if len(files) > 1:
                what += ", {} files".format(len(files))
            if left_total:
                what += ", {} left to the compiler as announced".format(left_total)
            results.append((label, True, what))
    return results


def rustc_errors(case, rlib, deps, out_dir):
    """rustc's errors for a case, one `LINE:COL: error: MESSAGE` each."""
    out_dir.mkdir(parents=True, exist_ok=True)
    cmd = ui.rustc_base(rlib, deps) + [
        "--crate-type", "bin", "--error-format=json", "--emit=metadata", "-o", str(out_dir / "out.rmeta"), str(case)
    ]
    proc = subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True)
    lines = []
    for line in ui.diagnostics_text(proc.stderr, case).splitlines():
        if line.startswith("    = "):
            note = re.match(r"    = help: message: (.*)$", line)
            if note and lines and lines[-1].endswith(": error: custom attribute panicked"):
                lines[-1] = lines[-1][: -len("custom attribute panicked")] + "macro panicked: " + note.group(1)
            continue
        lines.append(line)
    return lines


def check_errors(tool, case, rlib, deps, out_root):
    label = "{} (errors)".format(case.relative_to(ROOT))
    expected = rustc_errors(case, rlib, deps, out_root / case.stem)
    if not expected:
        return [(label, False, "rustc reports no error for it")]
    proc = expand(tool, case, "raw")
    actual = []
    for line in proc.stderr.splitlines():
        m = TOOL_ERROR.match(line)
        if m:
            actual.append("{}:{}: error: {}".format(m.group(1), m.group(2), m.group(3)))
        elif ": warning: " not in line:
            return [(label, False, "unexpected line from velmor-expand: " + line)]
    if proc.returncode != 1:
        return [(label, False, "velmor-expand exited with {} (expected 1)".format(proc.returncode))]
    def key(line):
        at = line.split(":", 2)
        return (int(at[0]), int(at[1]), at[2]) if at[0].isdigit() else (0, 0, line)
    expected.sort(key=key)
    actual.sort(key=key)
    if expected != actual:
        text = lambda lines: "".join(l + "\n" for l in lines)
        return [(label, False, "velmor-expand (actual) and rustc (expected) differ:\n" + ui.diff(text(expected), text(actual)))]
    return [(label, True, "{} errors".format(len(expected)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    default_tool = os.environ.get("VELMOR_EXPAND") or str(ROOT / "build" / "dev" / "velmor-expand")
    parser.add_argument("--expand", default=default_tool, help="the velmor-expand program")
    parser.add_argument("-j", "--jobs", type=int, default=min(8, os.cpu_count() or 1))
    args = parser.parse_args()
    tool = Path(args.expand).resolve()
    if not os.access(str(tool), os.X_OK):
        sys.stderr.write("error: no velmor-expand at {} (build it: cmake --preset dev && "
                         "cmake --build --preset dev --target velmor-expand)\n".format(tool))
        sys.exit(2)

    modes = ["raw", "laid out"]
    if shutil.which("rustfmt"):
        modes.append("formatted")
    else:
        print("note: rustfmt is not on PATH; only the --raw expansions are checked")

    rlib, deps, target = ui.build_support()
    out_root = target / "expand_e2e"
    if out_root.exists():
        shutil.rmtree(out_root)

    jobs = [(check_program, (tool, EXAMPLE, as_test, modes, rlib, deps, out_root / "programs")) for as_test in (False, True)]
    for case in sorted(PASS_DIR.glob("*.rs")) + sorted(CASES_DIR.iterdir()):
        if case.name in SKIPPED_PASS_CASES:
            print("skip    {}: {}".format(case.relative_to(ROOT), SKIPPED_PASS_CASES[case.name]))
            continue
        root = case / "main.rs" if case.is_dir() else case
        as_test = bool(ui.TEST_FN.search(root.read_text()))
        jobs.append((check_program, (tool, case, as_test, modes, rlib, deps, out_root / "programs")))
    for name in ERROR_CASES:
        jobs.append((check_errors, (tool, FAIL_DIR / name, rlib, deps, out_root / "errors")))

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(fn, *fn_args) for fn, fn_args in jobs]
        results = []
        for future in futures:
            try:
                results.extend(future.result())
            except Exception as e:  # a bug in this script
                results.append(("runner", False, "runner error: {!r}".format(e)))
    ui.finish(results, ok_reports=True)


if __name__ == "__main__":
    main()
