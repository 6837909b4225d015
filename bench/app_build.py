#!/usr/bin/env python3
"""What the route macros add to a clean build of a realistic application.

Generates a web service of N handlers (default 200; the mix of
bench/expansion.py: `get` ... `patch`, `route`, `routes`, `scope`, options,
doc comments) beside the dependencies such a service has anyway: serde with
derive, serde_json, tokio with its macros and tracing, which compile syn,
quote and proc-macro2 themselves. It is built from an empty target
directory:

  ours   with the macros of this checkout (through the stand-in framework);
  base   with those of each other checkout given (`--base DIR`, repeatable);
  hand   with the expansion written out and a framework that does not
         depend on the macro crate at all;

at each `-j` given (default 2), in interleaved runs whose order rotates.
What a variant adds is its build less the hand-written one's, in wall-clock
and in CPU time (user + system of every process of the build); the figures
are medians, and the ratios compare each variant with the first base.

The stand-in framework's own C++ matcher is left out
(VELMOR_WEB_MATCHER=fallback), as a real framework has none.

usage: bench/app_build.py [--handlers N] [--runs R] [-j J ...] [--base DIR ...]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from expansion import MACROS, application  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEBIAN = "/usr/share/cargo/registry"

DEPENDENCIES = '''serde = { version = "1", features = ["derive"] }
serde_json = "1"
tokio = { version = "1", features = ["macros", "rt"] }
tracing = "0.1"
'''

SERVICE = '''
mod service {
    #[derive(serde::Serialize, serde::Deserialize, Debug, Clone, PartialEq)]
    pub struct User {
        pub id: u32,
        pub name: String,
        pub tags: Vec<String>,
    }

    #[derive(serde::Serialize, serde::Deserialize, Debug)]
    #[serde(rename_all = "camelCase")]
    pub enum Event {
        Created { user: User },
        Renamed { id: u32, new_name: String },
        Deleted(u32),
    }

    #[tracing::instrument]
    pub fn encode(event: &Event) -> String {
        tracing::info!(?event, "encoding");
        serde_json::to_string(event).unwrap()
    }

    #[tokio::main(flavor = "current_thread")]
    pub async fn run() {
        let user = User { id: 1, name: "a".into(), tags: vec![] };
        let text = encode(&Event::Created { user });
        let back: Event = serde_json::from_str(&text).unwrap();
        tracing::debug!(?back);
    }
}
'''


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def framework_without_macros(work):
    """A copy of the stand-in framework that does not depend on the macro crate."""
    path = os.path.join(work, "framework_hand")
    shutil.copytree(os.path.join(ROOT, "support", "velmor_web"), path,
                    ignore=shutil.ignore_patterns("target", "tests", "build.rs", "cpp"))
    manifest = os.path.join(path, "Cargo.toml")
    text = open(manifest).read()
    text = text.replace('build = "build.rs"\n', "")
    text = "\n".join(line for line in text.split("\n")
                     if not line.startswith("velmor_web_codegen") and not line.startswith("cc."))
    text = text.replace("[build-dependencies]\n", "")
    text = text.replace("version.workspace = true", 'version = "0.1.0"')
    text = text.replace("edition.workspace = true", 'edition = "2021"')
    text = text.replace("license.workspace = true", "")
    text = text.replace('velmor_web_rt = { path = "../velmor_web_rt" }',
                        f'velmor_web_rt = {{ path = "{ROOT}/support/velmor_web_rt" }}')
    write(manifest, text)
    lib = os.path.join(path, "src", "lib.rs")
    source = open(lib).read()
    start = source.index("pub use velmor_web_codegen::{")
    end = source.index("};", start) + 2
    write(lib, source[:start] + source[end:])
    return path


def make_app(work, name, style, framework, n):
    path = os.path.join(work, name)
    deps = f'velmor_web = {{ path = "{framework}" }}\n' + DEPENDENCIES
    write(os.path.join(path, "Cargo.toml"),
          f'[package]\nname = "{name}"\nversion = "0.1.0"\nedition = "2021"\n\n[dependencies]\n{deps}\n[workspace]\n')
    source = application(n, style) + SERVICE
    if style == "hand":  # its framework has no macros to import
        source = source.replace("#[allow(unused_imports)]\nuse velmor_web::{" + MACROS + "};\n", "")
    source = source.replace("fn main() {\n", "fn main() {\n    service::run();\n", 1)
    write(os.path.join(path, "src", "main.rs"), source)
    return path


def clean_build(path, work, jobs):
    """(wall, cpu) seconds of `cargo build -j JOBS` from an empty target directory."""
    target = tempfile.mkdtemp(prefix="target-", dir=work)
    times = os.path.join(work, "time")
    env = dict(os.environ, CARGO_TARGET_DIR=target, VELMOR_WEB_MATCHER="fallback", CARGO_INCREMENTAL="0")
    proc = subprocess.run(["/usr/bin/time", "-f", "%e %U %S", "-o", times, "cargo", "build", "-j", str(jobs),
                           "--offline", "--quiet"], cwd=path, env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    shutil.rmtree(target, ignore_errors=True)
    if proc.returncode != 0:
        sys.stderr.write(proc.stderr)
        raise SystemExit(f"cargo build failed in {path}")
    wall, user, system = (float(x) for x in open(times).read().split()[-3:])
    return wall, user + system


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--handlers", type=int, default=200)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("-j", "--jobs", type=int, action="append")
    parser.add_argument("--base", action="append", default=[], help="another checkout to compare")
    args = parser.parse_args()
    jobs = args.jobs or [2]
    for crate in ("serde_derive-1", "serde_json-1", "tokio-1", "tokio-macros-", "tracing-0.1"):
        if not any(d.startswith(crate) for d in os.listdir(DEBIAN)):
            raise SystemExit(f"{DEBIAN} lacks {crate}*: install Debian's librust-serde-dev, "
                             "librust-serde-json-dev, librust-tokio-dev and librust-tracing-dev")
    with tempfile.TemporaryDirectory() as work:
        variants = {"ours": make_app(work, "app_ours", "macros", os.path.join(ROOT, "support", "velmor_web"),
                                     args.handlers)}
        for i, base in enumerate(args.base):
            name = "base" if i == 0 else f"base{i + 1}"
            variants[name] = make_app(work, f"app_{name}", "macros",
                                      os.path.join(os.path.abspath(base), "support", "velmor_web"), args.handlers)
        variants["hand"] = make_app(work, "app_hand", "hand", framework_without_macros(work), args.handlers)
        names = list(variants)
        for j in jobs:
            results = {name: [] for name in names}
            for name in names:  # warm the file cache
                clean_build(variants[name], work, j)
            for run in range(args.runs):
                order = names[run % len(names):] + names[:run % len(names)]
                for name in order:
                    results[name].append(clean_build(variants[name], work, j))
            print(f"-j {j}, {args.handlers} handlers, {args.runs} runs (medians; added: over hand)")
            hand_wall = statistics.median(w for w, _ in results["hand"])
            hand_cpu = statistics.median(c for _, c in results["hand"])
            added = {}
            for name in names:
                wall = statistics.median(w for w, _ in results[name])
                cpu = statistics.median(c for _, c in results[name])
                added[name] = (wall - hand_wall, cpu - hand_cpu)
                line = f"  {name:6} {wall:6.2f} s wall, {cpu:6.2f} s CPU"
                if name != "hand":
                    line += f"   added {added[name][0]:+5.2f} s wall, {added[name][1]:+5.2f} s CPU"
                print(line)
            if "base" in added:
                for name in names:
                    if name not in ("hand", "base"):
                        w = added[name][0] / added["base"][0] if added["base"][0] else float("nan")
                        c = added[name][1] / added["base"][1] if added["base"][1] else float("nan")
                        print(f"  {name} against base: added wall {w:.3f}, added CPU {c:.3f}")


if __name__ == "__main__":
    main()
