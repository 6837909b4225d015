#!/usr/bin/env python3
"""What expanding the route macros costs rustc, against a floor and by hand.

Generates one application of N handlers (default 2,000) with the usual mix
of macros: mostly `get`, then `post`, `put`, `delete`, `patch`, `route`
with standard and custom methods, `routes`, options (`name`, `guard`,
`wrap`), doc comments, path extractors and `scope` modules. It is written
three ways:

  ours   with the macros of this repository (through the stand-in
         framework `support/velmor_web`);
  floor  with `bench/floor_macros.rs`, a dependency-free proc-macro crate
         that produces the identical expansion with the fewest calls into
         the compiler (it reads only what it must, checks nothing and
         splices the function back as it received it);
  hand   with the expansion written out (no macro);

and, with `--base DIR` (repeatable), once more with the macros of each
other checkout (`base`, `base2`, ...; e.g. `git archive main | tar -x -C
DIR`), to compare versions in one run. `--check` first compares the `-Zunpretty=expanded` output of
every variant, which must be the same text.

Measured, in interleaved runs (the order rotates every run):
  (d) rustc's `macro_expand_crate` pass (`-Z time-passes`, with
      RUSTC_BOOTSTRAP=1), non-incremental, after `touch src/main.rs`;
      per handler: (pass - pass by hand) / N;
  (b) the incremental rebuild of the application after `touch src/main.rs`
      (`cargo build`, wall clock);
  instructions (with --instructions): the instructions rustc runs for
      `-Zunpretty=expanded` of the application under valgrind (cachegrind),
      which parses, expands and prints; the variants differ only in the
      expansion, so the difference is its cost, with little noise (use it
      to compare small changes; the pass times above are what users see).
  memory: the peak resident size of `cargo build` of a program with one
      handler whose body is `let _ = stringify!(x x x ...);` with
      `--huge-tokens` tokens (default 7,000,000; a 14 MB file), under a
      4 GB address-space limit, against the same program without the macro.

Dependencies are built during the warm-up; only the application crate is
measured. Ratios are of medians of the same run.

usage: bench/expansion.py [--handlers N] [--runs R] [--base DIR] [--check]
                          [--skip-passes] [--skip-rebuild] [--skip-memory]
                          [--instructions] [--huge-tokens T]
"""
import argparse
import os
import re
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MACROS = "get, post, put, delete, patch, route, routes, scope"
STANDARD = {"GET": "Get", "POST": "Post", "PUT": "Put", "DELETE": "Delete", "HEAD": "Head", "PATCH": "Patch"}
SCOPE_EVERY = 100  # one scope module per hundred handlers ...
SCOPE_SIZE = 5     # ... holding the last five of them
AS_LIMIT = 4 << 30


# ----- the application -----

class Handler:
    """One handler: how it is written with the macros and what it expands to."""

    def __init__(self, i, prefix):
        self.i = i
        self.name = f"handler_{i}"
        self.prefix = prefix
        k = i % 20
        self.docs = [f" Handler number {i}."] if k in (3, 18) else []
        param = "id: ::velmor_web::web::Path<u32>" if k in (1, 6, 11) else ""
        use = "let id = id.into_inner();\n    " if param else "let id = 0u32;\n    "
        self.signature = f"async fn {self.name}({param}) -> ::velmor_web::HttpResponse"
        self.body = (f"{{\n    {use}let text = format!(\"handler {{}} {{}}\", {i}u32, id);\n"
                     f"    ::velmor_web::HttpResponse::Ok().body(text)\n}}")
        path = f"/items/{i}/{{id}}"
        # (attribute as written, [registrations]); a registration is
        # (path, name, [method guard], [fn guard], [wrap]).
        if k <= 8:
            self.attrs = [f'#[get("{path}")]']
            self.regs = [(path, None, ["Get"], [], [])]
        elif k <= 11:
            self.attrs = [f'#[post("{path}")]']
            self.regs = [(path, None, ["Post"], [], [])]
        elif k <= 14:
            m = ["put", "delete", "patch"][k - 12]
            self.attrs = [f'#[{m}("{path}")]']
            self.regs = [(path, None, [m.capitalize()], [], [])]
        elif k == 15:
            self.attrs = [f'#[route("{path}", method = "GET", method = "HEAD")]']
            self.regs = [(path, None, ["Get", "Head"], [], [])]
        elif k == 16:
            self.attrs = [f'#[route("{path}", method = "PURGE", name = "purge_{i}")]']
            self.regs = [(path, f"purge_{i}", ['"PURGE"'], [], [])]
        elif k == 17:
            self.attrs = [f'#[get("{path}", name = "named_{i}", guard = "crate::allow_all", '
                          f'wrap = "::velmor_web::middleware::Logger::default()")]']
            self.regs = [(path, f"named_{i}", ["Get"], ["crate::allow_all"], ["::velmor_web::middleware::Logger::default()"])]
        elif k == 18:
            a, b = f"/a/{i}/{{id}}", f"/b/{i}/{{id}}"
            self.attrs = ["#[routes]", f'#[get("{a}")]', f'#[post("{b}")]']
            self.regs = [(a, None, ["Get"], [], []), (b, None, ["Post"], [], [])]
        else:
            self.attrs = [f'#[get("{path}", wrap = "::velmor_web::middleware::Logger::default()")]']
            self.regs = [(path, None, ["Get"], [], ["::velmor_web::middleware::Logger::default()"])]

    def with_macros(self):
        docs = "".join(f"///{d}\n" for d in self.docs)
        return docs + "\n".join(self.attrs) + f"\n{self.signature} {self.body}\n"

    def by_hand(self):
        docs = "".join(f'#[doc = "{d}"]\n' for d in self.docs)
        out = [docs, "#[allow(non_camel_case_types, missing_docs)]\n", f"pub struct {self.name};\n",
               f"impl ::velmor_web::dev::HttpServiceFactory for {self.name} {{\n",
               "    fn register(self, __config: &mut velmor_web::dev::AppService) {\n",
               f"{docs}{self.signature} {self.body}\n"]
        for path, name, methods, guards, wraps in self.regs:
            chain = f'::velmor_web::Resource::new("{self.prefix}{path}").name("{name or self.name}")'
            exprs = [guard_expr(m) for m in methods]
            if len(exprs) == 1:
                chain += f".guard({exprs[0]})"
            else:
                chain += f".guard(::velmor_web::guard::Any({exprs[0]})" + "".join(f".or({e})" for e in exprs[1:]) + ")"
            chain += "".join(f".guard(::velmor_web::guard::fn_guard({g}))" for g in guards)
            chain += "".join(f".wrap({w})" for w in wraps)
            out.append(f"        let __resource = {chain}.to({self.name});\n")
            out.append("        ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);\n")
        out.append("    }\n}\n")
        return "".join(out)


def guard_expr(method):
    if method.startswith('"'):
        return f"::velmor_web::guard::Method(::velmor_web::http::Method::from_bytes({method}.as_bytes()).unwrap())"
    return f"::velmor_web::guard::{method}()"


def application(n, style, macros_crate="velmor_web"):
    """The program's source: style is "macros" or "hand"."""
    use = f"#[allow(unused_imports)]\nuse {macros_crate}::{{{MACROS}}};\n"
    out = [use, "fn allow_all(_: &::velmor_web::guard::GuardContext) -> bool {\n    true\n}\n"]
    services = []
    i = 0
    while i < n:
        block_end = min(n, (i // SCOPE_EVERY + 1) * SCOPE_EVERY)
        scoped_from = max(i, block_end - SCOPE_SIZE) if block_end - i >= SCOPE_SIZE else block_end
        for j in range(i, scoped_from):
            h = Handler(j, "")
            out.append(h.with_macros() if style == "macros" else h.by_hand())
            services.append(h.name)
        if scoped_from < block_end:
            module = f"scoped_{i // SCOPE_EVERY}"
            prefix = f"/{module}"
            if style == "macros":
                out.append(f'#[scope("{prefix}")]\n')
            out.append(f"mod {module} {{\n{use}")
            for j in range(scoped_from, block_end):
                h = Handler(j, prefix)
                out.append(h.with_macros() if style == "macros" else h.by_hand())
                services.append(f"{module}::{h.name}")
            out.append("}\n")
        i = block_end
    chain = "".join(f"        .service({s})\n" for s in services)
    out.append("fn main() {\n    let app = ::velmor_web::App::new()\n" + chain + "    ;\n"
               '    println!("{} resources", app.resource_names().len());\n}\n')
    return "".join(out)


def huge_program(tokens, with_macro, macros_crate="velmor_web"):
    xs = "x " * tokens
    attr = '#[get("/huge")]\n' if with_macro else "#[allow(dead_code)]\n"
    use = f"use {macros_crate}::get;\n" if with_macro else ""
    return (f"{use}{attr}async fn huge() -> &'static str {{\n    let _ = stringify!({xs});\n    \"\"\n}}\n"
            "fn main() {}\n")


# ----- crates and builds -----

def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def make_app(base, name, source, framework_root, floor=None):
    path = os.path.join(base, name)
    deps = f'velmor_web = {{ path = "{framework_root}/support/velmor_web" }}\n'
    if floor:
        deps += f'floor_macros = {{ path = "{floor}" }}\n'
    write(os.path.join(path, "Cargo.toml"),
          f'[package]\nname = "{name}"\nversion = "0.1.0"\nedition = "2021"\n\n[dependencies]\n{deps}\n[workspace]\n')
    write(os.path.join(path, "src", "main.rs"), source)
    return path


def make_floor(base):
    path = os.path.join(base, "floor_macros")
    write(os.path.join(path, "Cargo.toml"),
          '[package]\nname = "floor_macros"\nversion = "0.1.0"\nedition = "2021"\n\n'
          '[lib]\nproc-macro = true\npath = "lib.rs"\n')
    shutil.copy(os.path.join(ROOT, "bench", "floor_macros.rs"), os.path.join(path, "lib.rs"))
    return path


def env_for(target, incremental):
    return dict(os.environ, CARGO_TARGET_DIR=target, CARGO_INCREMENTAL="1" if incremental else "0",
                RUSTC_BOOTSTRAP="1")


def cargo(path, target, incremental, *args, capture=False):
    cmd = ["cargo", *args]
    proc = subprocess.run(cmd, cwd=path, env=env_for(target, incremental), text=True,
                          stdout=subprocess.PIPE if capture else subprocess.DEVNULL, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        sys.stderr.write(proc.stderr)
        raise SystemExit(f"{' '.join(cmd)} failed in {path}")
    return proc


PASS = re.compile(r"time:\s+([0-9.]+);.*\bmacro_expand_crate\s*$", re.M)


def expansion_pass(path, target):
    os.utime(os.path.join(path, "src", "main.rs"))
    proc = cargo(path, target, False, "rustc", "--offline", "--quiet", "--", "-Z", "time-passes")
    found = PASS.search(proc.stderr)
    if not found:
        sys.stderr.write(proc.stderr[-2000:])
        raise SystemExit("no macro_expand_crate line in -Z time-passes output")
    return float(found.group(1))


def rebuild(path, target):
    os.utime(os.path.join(path, "src", "main.rs"))
    start = time.perf_counter()
    cargo(path, target, True, "build", "--offline", "--quiet")
    return time.perf_counter() - start


def peak_rss_mb(path, target):
    """Peak resident size (MB) of a build of the crate, under the address-space limit."""
    os.utime(os.path.join(path, "src", "main.rs"))

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (AS_LIMIT, AS_LIMIT))

    proc = subprocess.Popen(["cargo", "build", "--offline", "--quiet"], cwd=path, env=env_for(target, False),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=limit, text=True)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        return None, err.strip().splitlines()[-3:]
    return usage.ru_maxrss / 1024.0, []


def expanded(path, target):
    os.utime(os.path.join(path, "src", "main.rs"))
    proc = cargo(path, target, False, "rustc", "--offline", "--quiet", "--", "-Zunpretty=expanded", capture=True)
    return proc.stdout.replace("floor_macros::", "velmor_web::")


RUNNING = re.compile(r"Running `(.*?--crate-name (app_\w+) .*?)`$", re.M)


def rustc_command(path, target):
    """The rustc command line cargo uses for the application crate."""
    os.utime(os.path.join(path, "src", "main.rs"))
    proc = cargo(path, target, False, "build", "--offline", "-v")
    found = RUNNING.search(proc.stderr)
    if not found:
        raise SystemExit("no rustc command in the output of cargo build -v")
    words = shlex.split(found.group(1))
    keep = []
    skip = False
    for w in words:
        if skip:
            skip = False
            continue
        if w in ("--error-format=json",) or w.startswith("--json=") or w.startswith("--emit="):
            continue
        if w == "--out-dir":
            skip = True
            continue
        keep.append(w)
    return keep + ["-Zunpretty=expanded"]


def instructions(command, cwd):
    """Instructions of the command under cachegrind."""
    out = tempfile.mktemp(prefix="velmor-cg-")
    proc = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no", f"--cachegrind-out-file={out}", *command],
                          cwd=cwd, env=dict(os.environ, RUSTC_BOOTSTRAP="1"), stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    if os.path.exists(out):
        os.unlink(out)
    found = re.search(r"I\s+refs:\s+([0-9,]+)", proc.stderr)
    if proc.returncode != 0 or not found:
        sys.stderr.write(proc.stderr[-2000:])
        raise SystemExit("cachegrind failed")
    return int(found.group(1).replace(",", ""))


def median(xs):
    return statistics.median(xs)


def paired(xs, ys):
    return statistics.median(x / y for x, y in zip(xs, ys))


def report_passes(args, apps, names, target_d, n):
    passes = {name: [] for name in names}
    for run in range(args.runs):
        order = names[run % len(names):] + names[:run % len(names)]
        for name in order:
            passes[name].append(expansion_pass(apps[name], target_d))
    print("(d) macro_expand_crate, seconds:")
    for name in names:
        print(f"  {name:6} median {median(passes[name]):.3f}   runs " + " ".join(f"{t:.3f}" for t in passes[name]))
    hand = median(passes["hand"])
    for name in names:
        if name != "hand":
            print(f"  {name:6} over hand: {(median(passes[name]) - hand) / n * 1e6:.1f} us per handler")
    print(f"  ours/floor {median(passes['ours']) / median(passes['floor']):.3f}   "
          f"ours/hand {median(passes['ours']) / hand:.3f}"
          + "".join(f"   ours/{b} {median(passes['ours']) / median(passes[b]):.3f}" for b in names if b.startswith("base")))
    # The builds of one run follow each other, so the ratios within a run
    # are less moved by a machine whose speed drifts than the medians are.
    print("  median of the runs' ratios:" + "".join(
        f"   ours/{b} {paired(passes['ours'], passes[b]):.3f}" for b in names if b != "ours"))
    print("  fastest runs:" + "".join(f"   {b} {min(passes[b]):.3f}" for b in names)
          + f"   ours/floor {min(passes['ours']) / min(passes['floor']):.3f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--handlers", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--base", action="append", default=[],
                        help="root of another checkout whose macros to measure too (repeatable: base, base2, ...)")
    parser.add_argument("--check", action="store_true", help="compare the expansions of every variant first")
    parser.add_argument("--skip-passes", action="store_true")
    parser.add_argument("--skip-rebuild", action="store_true")
    parser.add_argument("--instructions", action="store_true", help="count the expansion's instructions (valgrind)")
    parser.add_argument("--skip-memory", action="store_true")
    parser.add_argument("--huge-tokens", type=int, default=7_000_000)
    parser.add_argument("--keep", action="store_true", help="keep the generated crates (path printed)")
    args = parser.parse_args()
    n = args.handlers
    work = tempfile.mkdtemp(prefix="velmor-expansion-")
    try:
        floor = make_floor(work)
        apps = {
            "ours": make_app(work, "app_ours", application(n, "macros"), ROOT),
            "floor": make_app(work, "app_floor", application(n, "macros", "floor_macros"), ROOT, floor),
            "hand": make_app(work, "app_hand", application(n, "hand"), ROOT),
        }
        for k, root in enumerate(args.base):
            name = "base" if k == 0 else f"base{k + 1}"
            apps[name] = make_app(work, f"app_{name}", application(n, "macros"), os.path.abspath(root))
        target_d = os.path.join(work, "target-d")
        target_b = os.path.join(work, "target-b")
        for name, path in apps.items():  # warm-up: dependencies, and each program runs
            cargo(path, target_d, False, "run", "--offline", "--quiet")
        if args.check:
            texts = {name: expanded(path, target_d) for name, path in apps.items()}
            for name, text in texts.items():
                if text != texts["hand"]:
                    a, b = text.splitlines(), texts["hand"].splitlines()
                    line = next((k for k in range(min(len(a), len(b))) if a[k] != b[k]), min(len(a), len(b)))
                    raise SystemExit(f"{name} expands differently from hand at line {line + 1}:\n"
                                     f"  {name}: {a[line] if line < len(a) else '<end>'}\n"
                                     f"  hand:  {b[line] if line < len(b) else '<end>'}")
            print(f"check: the {len(texts)} variants expand to the same text")
        names = list(apps)
        print(f"handlers: {n}, runs: {args.runs}")
        if args.instructions:
            counts = {name: instructions(rustc_command(path, target_d), path) for name, path in apps.items()}
            print("instructions of -Zunpretty=expanded (millions), and per handler over hand (thousands):")
            for name in names:
                print(f"  {name:6} {counts[name] / 1e6:9.1f} M   {(counts[name] - counts['hand']) / n / 1e3:7.1f} k")
            over = {name: counts[name] - counts["hand"] for name in names}
            print(f"  over hand: ours/floor {over['ours'] / over['floor']:.3f}"
                  + "".join(f"   ours/{b} {over['ours'] / over[b]:.3f}" for b in names if b.startswith("base")))
        if not args.skip_passes:
            report_passes(args, apps, names, target_d, n)
        if not args.skip_rebuild:
            for path in apps.values():
                for _ in range(2):
                    rebuild(path, target_b)
            times = {name: [] for name in names}
            for run in range(args.runs):
                order = names[run % len(names):] + names[:run % len(names)]
                for name in order:
                    times[name].append(rebuild(apps[name], target_b))
            print("(b) incremental rebuild after touch, seconds:")
            for name in names:
                print(f"  {name:6} median {median(times[name]):.2f}   runs " + " ".join(f"{t:.2f}" for t in times[name]))
            print("  median of the runs' ratios:" + "".join(
                f"   ours/{b} {paired(times['ours'], times[b]):.3f}" for b in names if b != "ours"))
            print(f"  ours/floor {median(times['ours']) / median(times['floor']):.3f}   "
                  f"ours/hand {median(times['ours']) / median(times['hand']):.3f}"
                  + "".join(f"   ours/{b} {median(times['ours']) / median(times[b]):.3f}" for b in names if b.startswith("base")))

        if not args.skip_memory:
            t = args.huge_tokens
            huge = {"ours": make_app(work, "huge_ours", huge_program(t, True), ROOT),
                    "floor": make_app(work, "huge_floor", huge_program(t, True, "floor_macros"), ROOT, floor),
                    "plain": make_app(work, "huge_plain", huge_program(t, False), ROOT)}
            if args.base:
                huge["base"] = make_app(work, "huge_base", huge_program(t, True), os.path.abspath(args.base[0]))
            for name, path in huge.items():  # dependencies
                shutil.copy(os.path.join(path, "src", "main.rs"), os.path.join(path, "main.rs.huge"))
                write(os.path.join(path, "src", "main.rs"),
                      huge_program(1, name != "plain", "floor_macros" if name == "floor" else "velmor_web"))
                cargo(path, target_d, False, "build", "--offline", "--quiet")
                shutil.move(os.path.join(path, "main.rs.huge"), os.path.join(path, "src", "main.rs"))
            print(f"memory: one handler with a body of {t:,} tokens, peak resident size under a 4 GB limit:")
            peaks = {}
            for name, path in huge.items():
                peak, err = peak_rss_mb(path, target_d)
                peaks[name] = peak
                print(f"  {name:6} " + (f"{peak:.0f} MB" if peak else "failed: " + " | ".join(err)))
            if peaks.get("ours") and peaks.get("plain"):
                print(f"  ours/plain {peaks['ours'] / peaks['plain']:.2f}"
                      + (f"   floor/plain {peaks['floor'] / peaks['plain']:.2f}" if peaks.get("floor") else ""))
    finally:
        if args.keep:
            print(f"kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
