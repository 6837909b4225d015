#!/usr/bin/env python3
"""What the route macros cost a user's build.

Generates one application with N handlers (default 2,000) twice: once with
`#[get(..)]` attributes, once with the same registration code written out by
hand (no macro), and times `cargo build` of the application crate alone
(dependencies built beforehand) for both, several runs each, alternating.
Prints both medians and the ratio macros / hand-written.

Incremental compilation is off (CARGO_INCREMENTAL=0): with it, a rebuild of
an unchanged hand-written crate reuses nearly everything, while macros are
always expanded again, so the ratio would measure the cache rather than
what the expansion costs a build of the application.

usage: bench/many_handlers.py [--handlers N] [--runs R]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
METHODS = ["get", "post", "put", "delete", "patch"]


def handler_body(i):
    return (f'    let id = {i}u32;\n'
            f'    let text = format!("handler {{}}", id);\n'
            f'    ::velmor_web::HttpResponse::Ok().body(text)\n')


def with_macros(n):
    out = ["use velmor_web::{get, post, put, delete, patch};\n"]
    for i in range(n):
        m = METHODS[i % len(METHODS)]
        out.append(f'#[{m}("/items/{i}/{{id}}")]\n'
                   f'async fn handler_{i}() -> ::velmor_web::HttpResponse {{\n{handler_body(i)}}}\n')
    return "".join(out)


def by_hand(n):
    out = []
    for i in range(n):
        m = METHODS[i % len(METHODS)]
        guard = m.capitalize()
        name = f"handler_{i}"
        out.append(
            f'#[allow(non_camel_case_types, missing_docs)]\npub struct {name};\n'
            f'impl ::velmor_web::dev::HttpServiceFactory for {name} {{\n'
            f'    fn register(self, __config: &mut velmor_web::dev::AppService) {{\n'
            f'        async fn {name}() -> ::velmor_web::HttpResponse {{\n{handler_body(i)}        }}\n'
            f'        let __resource = ::velmor_web::Resource::new("/items/{i}/{{id}}").name("{name}")'
            f'.guard(::velmor_web::guard::{guard}()).to({name});\n'
            f'        ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);\n'
            f'    }}\n}}\n')
    return "".join(out)


def main_rs(n, handlers):
    services = "".join(f"        .service(handler_{i})\n" for i in range(n))
    return (handlers +
            "fn main() {\n    let app = ::velmor_web::App::new()\n" + services + "    ;\n"
            '    println!("{} resources", app.resource_names().len());\n}\n')


def make_crate(base, name, source):
    path = os.path.join(base, name)
    os.makedirs(os.path.join(path, "src"))
    with open(os.path.join(path, "Cargo.toml"), "w") as f:
        f.write(f'[package]\nname = "{name}"\nversion = "0.1.0"\nedition = "2021"\n\n'
                f'[dependencies]\nvelmor_web = {{ path = "{ROOT}/support/velmor_web" }}\n\n[workspace]\n')
    with open(os.path.join(path, "src", "main.rs"), "w") as f:
        f.write(source)
    return path


def cargo_env(target):
    return dict(os.environ, CARGO_TARGET_DIR=target, CARGO_INCREMENTAL="0")


def build_seconds(path, target):
    main = os.path.join(path, "src", "main.rs")
    os.utime(main)  # rebuild the application crate only
    start = time.perf_counter()
    subprocess.run(["cargo", "build", "--offline", "--quiet"], cwd=path, check=True, env=cargo_env(target))
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--handlers", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    base = tempfile.mkdtemp(prefix="velmor-bench-")
    try:
        macros = make_crate(base, "app_macros", main_rs(args.handlers, with_macros(args.handlers)))
        hand = make_crate(base, "app_by_hand", main_rs(args.handlers, by_hand(args.handlers)))
        target = os.path.join(base, "target")
        # Warm-up: builds the dependencies (and checks both apps compile and run).
        for path in (macros, hand):
            subprocess.run(["cargo", "run", "--offline", "--quiet"], cwd=path, check=True, env=cargo_env(target))
        times = {"macros": [], "hand": []}
        # Alternate which build goes first, so that neither side gains from
        # running second (warm caches) or loses to a noisy neighbour.
        for run in range(args.runs):
            order = [("macros", macros), ("hand", hand)]
            if run % 2:
                order.reverse()
            for name, path in order:
                times[name].append(build_seconds(path, target))
        m = statistics.median(times["macros"])
        h = statistics.median(times["hand"])
        print(f"handlers: {args.handlers}, runs: {args.runs}")
        print("with macros: " + " ".join(f"{t:.2f}" for t in times["macros"]))
        print("by hand:     " + " ".join(f"{t:.2f}" for t in times["hand"]))
        print(f"median with macros: {m:.2f} s\nmedian by hand: {h:.2f} s\nratio: {m / h:.3f}")
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
