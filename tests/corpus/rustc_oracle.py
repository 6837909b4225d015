#!/usr/bin/env python3
"""rustc's parser as the oracle of the syntax layer.

Every .rs file of the corpus crates (the Debian crates of tests/corpus/run.sh,
in /usr/share/cargo/registry or VELMOR_CARGO_REGISTRY) and of the standard
library's sources (Debian's rust-src, /usr/src/rustc-*/library, or
VELMOR_RUST_SRC) is parsed by rustc alone
(`RUSTC_BOOTSTRAP=1 rustc -Zparse-crate-root-only --edition E FILE`, E the
edition of the file's crate) and by `velmor-syntax --deep`. A file that
rustc parses and velmor-syntax refuses is a failure. A file rustc refuses
(syntax it has since removed, a file that is not a module) is left out: the
compiler reports it on its own.

Usage: tests/corpus/rustc_oracle.py [PATH-TO-velmor-syntax]

RUSTC names the compiler (default `rustc`); VELMOR_JOBS the parallel runs
(default: the machine's cores). With VELMOR_CORPUS=1 missing sources or a
missing rustc are a failure; otherwise the check runs over what is installed
and is skipped when nothing is. Ends with a summary line and exits non-zero
on a failure.
"""

import concurrent.futures
import glob
import os
import re
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
CRATES = ["syn", "regex-syntax", "serde", "regex", "tokio", "nom", "itertools", "hashbrown", "serde_json", "chrono"]
EDITION = re.compile(r'^\s*edition\s*=\s*"(\d{4})"', re.M)


def find_tool():
    if len(sys.argv) > 1:
        return sys.argv[1]
    if os.environ.get("VELMOR_SYNTAX"):
        return os.environ["VELMOR_SYNTAX"]
    for build in ["syntax", "dev", "release"]:
        candidate = ROOT / "build" / build / "velmor-syntax"
        if candidate.exists():
            return str(candidate)
    return None


def version_key(path):
    return [int(p) if p.isdigit() else p for p in re.split(r"(\d+)", path.name)]


def source_roots(missing):
    """The directories to check: the newest version of each corpus crate, and
    the standard library's sources."""
    registry = Path(os.environ.get("VELMOR_CARGO_REGISTRY", "/usr/share/cargo/registry"))
    roots = []
    for crate in CRATES:
        dirs = [d for d in registry.glob(crate + "-*") if re.fullmatch(re.escape(crate) + r"-\d.*", d.name)]
        if dirs:
            roots.append(max(dirs, key=version_key))
        else:
            missing.append(crate)
    rust_src = os.environ.get("VELMOR_RUST_SRC")
    libraries = [Path(rust_src)] if rust_src else [Path(p) for p in sorted(glob.glob("/usr/src/rustc-*/library"))]
    libraries = [p for p in libraries if p.is_dir()]
    if libraries:
        roots.append(max(libraries, key=lambda p: version_key(p.parent)))
    else:
        missing.append("rust-src")
    return roots


editions = {}


def edition_of(file, root):
    """The edition of the crate a file belongs to: of the nearest Cargo.toml
    above it (2015 when it names none)."""
    d = file.parent
    while True:
        if d in editions:
            return editions[d]
        manifest = d / "Cargo.toml"
        if manifest.exists():
            m = EDITION.search(manifest.read_text(errors="replace"))
            editions[d] = m.group(1) if m else "2015"
            return editions[d]
        if d == root or d.parent == d:
            editions[d] = "2021"
            return "2021"
        d = d.parent


def rustc_parses(rustc, file, edition):
    env = dict(os.environ, RUSTC_BOOTSTRAP="1")
    proc = subprocess.run([rustc, "-Zparse-crate-root-only", "--edition", edition, "--crate-type", "lib", str(file)],
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    return proc.returncode == 0


def velmor_refusals(tool, files, jobs):
    """FILE -> the first failure velmor-syntax reports for it."""
    refused = {}
    batches = [files[i::jobs] for i in range(jobs)]

    def run(batch):
        if not batch:
            return ""
        return subprocess.run([tool, "--deep", "--quiet"] + [str(f) for f in batch], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, errors="replace").stdout

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for out in pool.map(run, batches):
            for line in out.splitlines():
                if line.startswith("files: "):
                    continue
                name = line.split(":", 1)[0]
                refused[name] = line
    return refused


def main():
    corpus_required = os.environ.get("VELMOR_CORPUS", "0") == "1"
    tool = find_tool()
    if not tool or not os.access(tool, os.X_OK):
        print("rustc-oracle: velmor-syntax not found (pass its path)", file=sys.stderr)
        return 2
    rustc = os.environ.get("RUSTC", "rustc")
    try:
        subprocess.run([rustc, "--version"], capture_output=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        if corpus_required:
            print("rustc-oracle: FAILED: no rustc ({})".format(rustc))
            return 1
        print("rustc-oracle: skipped: no rustc (set VELMOR_CORPUS=1 to require it)")
        return 0

    missing = []
    roots = source_roots(missing)
    if missing:
        if corpus_required:
            print("rustc-oracle: FAILED: sources missing:", " ".join(missing))
            return 1
        if not roots:
            print("rustc-oracle: skipped: no corpus installed (set VELMOR_CORPUS=1 to require it)")
            return 0
        print("rustc-oracle: note: not installed:", " ".join(missing))

    files = []
    for root in roots:
        files.extend((f, root) for f in sorted(root.rglob("*.rs")) if f.is_file())
    jobs = max(1, int(os.environ.get("VELMOR_JOBS", os.cpu_count() or 1)))

    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        parses = list(pool.map(lambda fr: rustc_parses(rustc, fr[0], edition_of(fr[0], fr[1])), files))
    rustc_time = time.monotonic() - start
    accepted = [f for (f, _), ok in zip(files, parses) if ok]
    start = time.monotonic()
    refused = velmor_refusals(tool, accepted, jobs)
    velmor_time = time.monotonic() - start

    failures = [refused[str(f)] for f in accepted if str(f) in refused]
    for line in failures:
        print(line + "  (rustc parses it)")
    print("rustc-oracle: files: {}, rustc parses: {}, velmor-syntax refuses of those: {} "
          "(rustc {:.1f} s, velmor-syntax {:.1f} s, {} jobs)".format(len(files), len(accepted), len(failures),
                                                                     rustc_time, velmor_time, jobs))
    if failures:
        print("rustc-oracle: FAILED")
        return 1
    print("rustc-oracle: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
