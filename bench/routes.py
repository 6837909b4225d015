#!/usr/bin/env python3
"""How long velmor-routes takes over a large crate, and how that grows.

Generates a package of H handlers in F module files (default 10,000 in
100), each file a module of H/F handlers with static and dynamic paths of
every method, a third of the files under a #[scope], and a function that
registers the file's handlers in one chain; then times `velmor-routes` and
`velmor-routes --check` over it (the median of R runs each), and over the
same crate at half the size, and prints the times and the ratio of the two
sizes (2.0 is linear).

With --instructions the runs are counted by valgrind's callgrind instead
(steady on a busy machine, and slower): instructions per handler at both
sizes.

usage: bench/routes.py [--routes PATH] [--handlers H] [--files F] [--runs R] [--instructions]

PATH is the program (default: target/debug/velmor-routes, which
`cargo build -p velmor_web_tools --offline` makes; its C++ is compiled at
-O2 in every profile, as `cargo install` compiles it).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
METHODS = ["get", "post", "put", "delete", "patch"]


def handler(file, i):
    method = METHODS[i % len(METHODS)]
    if i % 3 == 0:
        path = f"/f{file}/items/{i}"
    elif i % 3 == 1:
        path = f"/f{file}/items/{i}/{{id}}"
    else:
        path = f"/f{file}/items/{i}/{{id:\\\\d+}}/parts/{{part}}"
    options = f', name = "h{file}_{i}"' if i % 4 == 0 else ""
    return (f'/// Handler {i} of module {file}.\n'
            f'#[{method}("{path}"{options})]\n'
            f'pub async fn h{i}(req: HttpRequest) -> String {{\n'
            f'    let id = {i}u32;\n'
            f'    format!("{{}} {{}} {{}}", req.method(), req.path(), id)\n'
            f'}}\n\n')


def module_file(file, count):
    lines = ["use velmor_web::{delete, get, patch, post, put, App, HttpRequest};\n\n"]
    for i in range(count):
        lines.append(handler(file, i))
    chain = "".join(f"\n        .service(h{i})" for i in range(count))
    lines.append(f"pub fn config(app: App) -> App {{\n    app{chain}\n}}\n")
    return "".join(lines)


def generate(root, handlers, files):
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(os.path.join(root, "src"))
    with open(os.path.join(root, "Cargo.toml"), "w") as f:
        f.write('[package]\nname = "many_routes"\nversion = "0.1.0"\nedition = "2021"\n')
    per_file = handlers // files
    main = ["use velmor_web::App;\n\n"]
    for file in range(files):
        if file % 3 == 0:
            # A scope takes its functions inline: such a module is in main.rs.
            main.append(f'#[velmor_web::scope("/s{file}")]\nmod m{file} {{\n' + module_file(file, per_file) + "}\n")
        else:
            main.append(f"mod m{file};\n")
            with open(os.path.join(root, "src", f"m{file}.rs"), "w") as f:
                f.write(module_file(file, per_file))
    configs = "".join(f"\n    let app = m{file}::config(app);" for file in range(files))
    main.append(f"\nfn main() {{\n    let app = App::new();{configs}\n    let _ = app;\n}}\n")
    with open(os.path.join(root, "src", "main.rs"), "w") as f:
        f.write("".join(main))


def timed(tool, args, root, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.run([tool] + args + [root], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        times.append(time.perf_counter() - start)
        if proc.returncode not in (0, 1):
            sys.exit(f"error: {tool} {' '.join(args)} {root} exited with {proc.returncode}:\n{proc.stderr}")
    return statistics.median(times)


def instructions(tool, args, root, scratch):
    out = os.path.join(scratch, "callgrind.out")
    proc = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", tool] + args + [root],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"Collected : (\d+)", proc.stderr)
    if not found:
        sys.exit("error: valgrind did not count:\n" + proc.stderr)
    return int(found.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--routes", default=os.path.join(ROOT, "target", "debug", "velmor-routes"))
    parser.add_argument("--handlers", type=int, default=10000)
    parser.add_argument("--files", type=int, default=100)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--instructions", action="store_true")
    args = parser.parse_args()
    if not os.path.exists(args.routes):
        sys.exit(f"error: no {args.routes}: build it with `cargo build -p velmor_web_tools --offline`")

    scratch = tempfile.mkdtemp(prefix="velmor-routes-bench-")
    try:
        sizes = [(args.handlers // 2, max(1, args.files // 2)), (args.handlers, args.files)]
        results = {}
        for handlers, files in sizes:
            root = os.path.join(scratch, f"crate{handlers}")
            generate(root, handlers, files)
            for label, flags in (("list", []), ("check", ["--check"])):
                if args.instructions:
                    results[(handlers, label)] = instructions(args.routes, flags, root, scratch)
                else:
                    results[(handlers, label)] = timed(args.routes, flags, root, args.runs)
        small, large = sizes[0][0], sizes[1][0]
        for label in ("list", "check"):
            a, b = results[(small, label)], results[(large, label)]
            if args.instructions:
                print(f"{label:5}  {small:6} handlers: {a / small:8.0f} instructions each   "
                      f"{large:6} handlers: {b / large:8.0f} each   ratio {b / a:.2f}")
            else:
                print(f"{label:5}  {small:6} handlers: {a:.3f} s   {large:6} handlers: {b:.3f} s   ratio {b / a:.2f}")
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
