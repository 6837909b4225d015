#!/usr/bin/env python3
"""velmor-routes over small crates, and against the stand-in application.

Usage: tests/routes/run.py [--routes PATH] [--bless] [--no-compiler] [-j N] [NAME_SUBSTRING ...]

PATH is the velmor-routes program (default: $VELMOR_ROUTES, else
build/dev/velmor-routes).

Cases. Every directory here with a Cargo.toml is a crate. From this
directory, `velmor-routes --check CASE` must print what CASE/expected.txt
holds: the table, a line `--- stderr, exit status N`, and what it wrote on
standard error (the findings and the errors). `velmor-routes --json CASE`
must print a JSON array with one object per row of the table, in its
order, with the keys of the format and the same places; for the cases of
JSON_GOLDEN, what CASE/expected.json holds. `--bless` writes the expected
files from what the tool prints now.

Against the compiler (left out with --no-compiler). The stand-in framework
is built once with cargo, as by tests/ui/run.py, whose helpers this script
reuses. Each case that is one binary (no library) whose src/main.rs has a
`fn app() -> App` is compiled by rustc as a test harness (a copy, with a
test after the root's last line), the test sending requests for each
listed route, one per method and per kind of value filled into the path's
segments; every handler of these crates answers with its function's name.
Then:

  - a registered route with no guard, that --check does not report, is
    reached by some of its requests;
  - a route that --check reports as shadowed or duplicate, and a handler it
    reports as never registered, is reached by none;
  - the application's resource names are the names of the table's
    registered routes.

examples/hello is checked the same way (reached meaning an answer other
than 404 and 405, as its handlers answer with other texts), and the
requests the example itself sends must be the ones the table predicts:
each answered one matches a listed route of its method, and each 404 one
matches no listed path (or its handler's extractor refuses it).

The run ends with "N passed, M failed" and exits non-zero when a check
failed.
"""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import shutil
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "tests" / "ui"))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import run as ui  # noqa: E402  (tests/ui/run.py)

KEYS = ["methods", "path", "name", "handler", "guards", "wraps", "file", "line", "column", "registered", "registered_by"]
HELLO = ROOT / "examples" / "hello"
# What each segment is filled with, one request per value: letters, digits,
# and the characters a narrower segment may refuse.
FILLS = ["a", "0", "abc", "0000", "A", "a-b", "a_b", "a.b", "~", "a0"]
FINDING = re.compile(r"^(.+?):(\d+):(\d+): warning: (shadowed route|duplicate route|handler )")
# Crates whose handlers go into more than the one application `app()` makes.
# Cases whose --json output is kept as well, in expected.json.
JSON_GOLDEN = ("methods", "unregistered")
NO_HARNESS = {
    "order": "it registers into three applications, of which the harness asks one",
    "broken": "it does not compile, on purpose",
}


def run_tool(tool, args, cwd):
    proc = subprocess.run([str(tool)] + args, cwd=cwd, capture_output=True, text=True)
    return proc.returncode, proc.stdout, proc.stderr


def shown(text):
    """A text as a cell of the table shows it: control characters escaped."""
    out = ""
    for c in text:
        if c == "\n":
            out += "\\n"
        elif c == "\t":
            out += "\\t"
        elif ord(c) < 0x20 or ord(c) == 0x7F:
            out += "\\x{:02x}".format(ord(c))
        else:
            out += c
    return out


def check_json(tool, case, table):
    """Returns a complaint, or None."""
    status, out, err = run_tool(tool, ["--json", case.name], HERE)
    try:
        rows = json.loads(out)
    except json.JSONDecodeError as e:
        return "--json is not JSON ({}):\n{}".format(e, out)
    if not isinstance(rows, list):
        return "--json is no array"
    lines = table.splitlines()[1:] if table != "no routes\n" else []
    if len(rows) != len(lines):
        return "--json has {} objects, the table {} rows".format(len(rows), len(lines))
    for row, line in zip(rows, lines):
        keys = [k for k in row if k != "error"]
        if keys != KEYS:
            return "--json keys {} (want {})".format(list(row), KEYS)
        place = "{}:{}:{}".format(row["file"], row["line"], row["column"])
        if place not in line or shown(row["path"]) not in line or row["handler"] not in line:
            return "--json object {} is not the table's row {!r}".format(row, line)
        if row["registered"] != (row["registered_by"] in ("path", "name")):
            return "--json registered and registered_by disagree: {}".format(row)
    return None


def golden(tool, case, bless):
    status, out, err = run_tool(tool, ["--check", case.name], HERE)
    actual = "{}--- stderr, exit status {}\n{}".format(out, status, err)
    ok, report = ui.compare(case / "expected.txt", actual, bless, "")
    if ok:
        complaint = check_json(tool, case, out)
        if complaint:
            return False, complaint
    if ok and case.name in JSON_GOLDEN:
        ok, report = ui.compare(case / "expected.json", run_tool(tool, ["--json", case.name], HERE)[1], bless, "")
    return ok, report


# --- against the compiler ----------------------------------------------------


def split_pattern(pattern):
    """The pattern as (text, None) and (name, body) parts, a default segment's
    body None and a tail's "*"; an unnamed tail's text is dropped, as the
    path compiler drops it."""
    if pattern.endswith("*") and not pattern.endswith("}*") and "}" in pattern:
        pattern = pattern[:pattern.rindex("}") + 1]
    parts = []
    i = 0
    while i < len(pattern):
        if pattern[i] != "{":
            j = pattern.find("{", i)
            j = len(pattern) if j < 0 else j
            parts.append((pattern[i:j], False))
            i = j
            continue
        depth, j = 0, i
        while True:
            if pattern[j] == "{":
                depth += 1
            elif pattern[j] == "}":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        inner = pattern[i + 1:j]
        i = j + 1
        if i < len(pattern) and pattern[i] == "*":
            parts.append(("*", True))
            i += 1
        else:
            parts.append((inner.split(":", 1)[1] if ":" in inner else None, True))
    return parts


def pattern_regex(pattern):
    """The path pattern as a Python expression that matches whole paths
    (close enough to the engine's for the patterns here)."""
    out = ""
    for text, segment in split_pattern(pattern):
        if not segment:
            out += re.escape(text)
        elif text == "*":
            out += "(.*)"
        elif text is None:
            out += "([^/]+)"
        else:
            out += "(" + text + ")"
    return "^" + out + "$"


ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~"
_values = {}


def values_for(body):
    """Values a segment's own expression takes, found by trying every text of
    up to three characters of ALPHABET: the first three of each length and
    each kind of first character, so that they differ the way sample paths
    do."""
    if body not in _values:
        found = {}
        texts = [a for a in ALPHABET]
        texts += [a + b for a in ALPHABET for b in ALPHABET]
        texts += [a + b + c for a in ALPHABET for b in ALPHABET for c in ALPHABET]
        compiled = re.compile(body)
        for text in texts:
            kind = (len(text), "a" if text[0].islower() else "A" if text[0].isupper() else
                    "0" if text[0].isdigit() else text[0])
            if len(found.setdefault(kind, [])) < 3 and compiled.fullmatch(text):
                found[kind].append(text)
        _values[body] = [text for texts in found.values() for text in texts]
    return _values[body]


def filled_paths(pattern):
    """Paths of the pattern: its segments filled with FILLS (the default
    ones) or values their expressions take, the n-th path with the n-th
    value of each."""
    parts = split_pattern(pattern)
    choices = []
    for text, segment in parts:
        if not segment:
            choices.append([text])
        elif text in (None, "*"):
            choices.append(FILLS)
        else:
            values = values_for(text)
            if not values:
                return []
            choices.append(values)
    count = max(len(c) for c in choices)
    paths = []
    for n in range(count):
        path = "".join(c[n % len(c)] for c in choices)
        if path not in paths:
            paths.append(path)
    return paths


def rust_str(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def requests_for(rows):
    """(row index, method, path) for every row that lists a path, for each of its filled paths."""
    requests = []
    for index, row in enumerate(rows):
        if "error" in row:
            continue
        for method in row["methods"]:
            for path in filled_paths(row["path"]):
                requests.append((index, method, path))
    return requests


def harness(source, requests, own_requests):
    """The crate's root with a test that prints what each request gets."""
    calls = "".join(
        '        {{ let r = app.call({}, {}); println!("ROW {} {{}} {{:?}}", r.status, r.body); }}\n'.format(
            rust_str(method), rust_str(path), index)
        for index, method, path in requests)
    if own_requests:
        calls += (
            "        for &(method, path, headers) in super::REQUESTS {\n"
            "            let r = super::send(&app, method, path, headers);\n"
            '            println!("OWN {} {} {} {}", method, path, headers.len(), r.status);\n'
            "        }\n")
    return (source + "\n#[cfg(test)]\nmod routes_table_check {\n    #[test]\n    fn requests() {\n"
            "        let app = super::app();\n" + calls +
            '        println!("NAMES {:?}", app.resource_names());\n    }\n}\n')


def run_harness(crate, source, name, rlib, deps, out_root):
    """Compiles a copy of the crate whose src/main.rs is `source` (the
    original's, with the harness after it, so that no line moves), and runs
    the test."""
    out_dir = out_root / name
    if out_dir.exists():
        shutil.rmtree(out_dir)
    shutil.copytree(crate, out_dir / "crate")
    src = out_dir / "crate" / "src" / "main.rs"
    src.write_text(source)
    exe = out_dir / "check"
    proc = subprocess.run(ui.rustc_base(rlib, deps) + ["--test", "-A", "warnings", "-o", str(exe), str(src)],
                          capture_output=True, text=True)
    if proc.returncode != 0:
        return None, "the harness does not compile:\n" + proc.stderr
    proc = subprocess.run([str(exe), "--nocapture", "--test-threads=1"], capture_output=True, text=True, timeout=120)
    if proc.returncode != 0:
        return None, "the harness fails:\n" + proc.stdout + proc.stderr
    return proc.stdout, None


def reported(findings_text):
    """The places of the routes --check reports as never reached; and of those
    in a duplicate between two groups, of which one is not reached, which one
    not being known."""
    unreachable = set()
    uncertain = set()
    for line in findings_text.splitlines():
        m = FINDING.match(line)
        if not m:
            continue
        place = "{}:{}:{}".format(m.group(1), m.group(2), m.group(3))
        if "registered elsewhere" in line:
            uncertain.add(place)
            uncertain.update(re.findall(r", ([^ ,()]+:\d+:\d+)\)", line))
        else:
            unreachable.add(place)
    return unreachable, uncertain


def compare_answers(rows, stdout, findings, reached_by_body):
    unreachable, uncertain = findings
    complaints = []
    answers = {}  # row index -> [(status, body)]
    names = None
    for line in stdout.splitlines():
        # The test harness writes "test NAME ... " before the first line.
        row = re.search(r"\bROW (\d+) (\d+) (.*)$", line)
        if row:
            answers.setdefault(int(row.group(1)), []).append((int(row.group(2)), json.loads(row.group(3))))
        elif line.startswith("NAMES "):
            names = sorted(json.loads(line[len("NAMES "):]))
    for index, row in enumerate(rows):
        if "error" in row or row["guards"]:
            continue
        place = "{}:{}:{}".format(row["file"], row["line"], row["column"])
        if place in uncertain:
            continue
        own = row["handler"].split("::")[-1]
        got = answers.get(index, [])
        if reached_by_body:
            reached = any(body == own for _, body in got)
        else:
            reached = any(status not in (404, 405) for status, _ in got)
        expect = row["registered"] and place not in unreachable
        if reached != expect:
            complaints.append("{} {} ({}) is {}reached, but the table says it is {}reached: {}".format(
                ",".join(row["methods"]), row["path"], place, "" if reached else "not ", "" if expect else "not ", got))
    listed = sorted(row["name"] for row in rows if row["registered"] and "error" not in row)
    if names is not None and sorted(set(names)) != sorted(set(listed)):
        complaints.append("the application's resource names {} are not the table's {}".format(names, listed))
    return complaints


def compiler_case(tool, case, rlib, deps, out_root):
    main = case / "src" / "main.rs"
    source = main.read_text()
    status, out, err = run_tool(tool, ["--json", "--check", case.name], HERE)
    rows = json.loads(out)
    stdout, problem = run_harness(case, harness(source, requests_for(rows), False), case.name, rlib, deps, out_root)
    if problem:
        return False, problem
    complaints = compare_answers(rows, stdout, reported(err), True)
    return not complaints, "\n".join(complaints)


def hello_case(tool, rlib, deps, out_root):
    status, out, err = run_tool(tool, ["--json", "--check", str(HELLO)], ROOT)
    if status != 0:
        return False, "velmor-routes --check examples/hello exits with {}:\n{}".format(status, err)
    rows = json.loads(out)
    source = (HELLO / "src" / "main.rs").read_text()
    stdout, problem = run_harness(HELLO, harness(source, requests_for(rows), True), "hello", rlib, deps, out_root)
    if problem:
        return False, problem
    complaints = compare_answers(rows, stdout, (set(), set()), False)
    # The example's own requests: what is answered is listed, what gets 404
    # is not (or is refused by its handler's extractor).
    for line in stdout.splitlines():
        own = re.search(r"\bOWN (\S+) (\S+) (\d+) (\d+)$", line)
        if not own:
            continue
        method, path, status = own.group(1), own.group(2), int(own.group(4))
        listed = [r for r in rows if re.match(pattern_regex(r["path"]), path)]
        for_method = [r for r in listed if method in r["methods"]]
        if status not in (400, 404, 405) and not for_method:
            complaints.append("{} {} gets {}, but no listed route takes it".format(method, path, status))
        if status == 405 and listed and all(not r["guards"] for r in for_method) and for_method:
            complaints.append("{} {} gets 405, but {} takes it".format(method, path, for_method[0]["handler"]))
        if status == 405 and not listed:
            complaints.append("{} {} gets 405, but no listed path takes it".format(method, path))
    return not complaints, "\n".join(complaints)


def application(case):
    """Whether the crate is one binary whose root makes its application."""
    main = case / "src" / "main.rs"
    return main.exists() and not (case / "src" / "lib.rs").exists() and "fn app() -> App" in main.read_text()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--routes", default=os.environ.get("VELMOR_ROUTES", str(ROOT / "build" / "dev" / "velmor-routes")))
    parser.add_argument("--bless", action="store_true", help="write the expected files")
    parser.add_argument("--no-compiler", action="store_true", help="leave out the checks against the compiler")
    parser.add_argument("-j", "--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("filters", nargs="*", help="run only cases whose name contains one of these")
    args = parser.parse_args()
    tool = Path(args.routes).resolve()
    if not tool.exists():
        sys.exit("error: no velmor-routes at {} (build it, or give --routes)".format(tool))

    cases = sorted(p for p in HERE.iterdir() if (p / "Cargo.toml").exists())
    if args.filters:
        cases = [c for c in cases if any(f in c.name for f in args.filters)]
    jobs = [("golden", case) for case in cases]
    if not args.no_compiler:
        jobs += [("compiler", case) for case in cases if application(case) and case.name not in NO_HARNESS]
        if not args.filters or any(f in "hello" for f in args.filters):
            jobs.append(("hello", HELLO))
        rlib, deps, target = ui.build_support()
        out_root = target / "routes"

    def one(kind, case):
        if kind == "golden":
            return golden(tool, case, args.bless)
        if kind == "compiler":
            return compiler_case(tool, case, rlib, deps, out_root)
        return hello_case(tool, rlib, deps, out_root)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [(kind, case, pool.submit(one, kind, case)) for kind, case in jobs]
        ui.finish(("{}/{}".format(kind, case.name), *ui.outcome(future)) for kind, case, future in futures)


if __name__ == "__main__":
    main()
