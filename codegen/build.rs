//! Builds the C++ core of the crate.
//!
//! Every `.cpp` under `platform/`, `router/src/` and `codegen/src/` of the
//! repository is compiled with `$CXX` (default `c++`), archived into
//! `$OUT_DIR/libvelmor_core.a` and linked statically; the C++ runtime is
//! linked dynamically. Objects are kept in `$OUT_DIR` and recompiled only
//! when their source, the compiler, the flags or any header changed.
//!
//! This file is also included as a module by the build scripts of the
//! stand-in framework (`support/velmor_web/build.rs`) and of the crate's
//! test hooks (`codegen/test_hooks/build.rs`), which use `compile_archive`.
#![allow(dead_code)]

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};
use std::time::{Duration, UNIX_EPOCH};

/// The optimisation level of the core in every profile. Measured with g++ 12
/// on the whole core (clean `cargo build -j 2`, and the in-process expansion
/// benchmark): -O0 builds about 20% faster than -Og but expands 7 times
/// slower (540 against 80 us per handler); -O1 builds 50% slower than -Og
/// for a few percent of expansion speed. (clang 14 at -O0 compiles the
/// core in about 60% of g++'s -Og time, but expands as slowly as g++ at
/// -O0; at -O1 it takes three times as long as g++ at -Og.)
pub const OPT_LEVEL: &str = "-Og";

/// The passes of g++'s -Og beyond -O0 that the expansion does not need:
/// with inlining left on and these off, a unit of the core compiles in 9%
/// fewer instructions (10.45 against 9.47 G, callgrind) and 11% less time,
/// and expanding 150 handlers takes 5% more instructions than with all of
/// -Og (108 against 103 M). Given only to GCC (other compilers reject
/// them).
const GCC_SPARE_PASSES: &[&str] = &[
    "-fno-tree-dominator-opts",
    "-fno-thread-jumps",
    "-fno-tree-ch",
    "-fno-tree-sink",
    "-fno-tree-slsr",
    "-fno-guess-branch-probability",
    "-fno-reorder-blocks",
    "-fno-shrink-wrap",
    "-fno-ipa-pure-const",
    "-fno-ipa-reference",
    "-fno-ipa-reference-addressable",
    "-fno-ipa-profile",
    "-fno-tree-ccp",
    "-fno-forward-propagate",
    "-fno-tree-fre",
    "-fno-tree-dce",
    "-fno-tree-copy-prop",
    "-fno-tree-ter",
    "-fno-tree-coalesce-vars",
    "-fno-split-wide-types",
    "-fno-cprop-registers",
    "-fno-combine-stack-adjustments",
    "-fno-compare-elim",
    "-fno-defer-pop",
    "-fno-toplevel-reorder",
    "-fno-tree-builtin-call-dce",
];

/// Sources are compiled as one translation unit per job ("unity" files that
/// include them), so the standard headers and the shared templates are
/// parsed and instantiated once per job instead of once per file: a clean
/// build is several times faster. `VELMOR_UNITY=0` compiles file by file.
const UNITY_ENV: &str = "VELMOR_UNITY";

/// File extensions that count as headers: a change to any of them
/// recompiles every object.
const HEADER_EXTENSIONS: &[&str] = &["hpp", "h", "hh", "inc", "ipp", "def"];

/// Core sources the macros never call: searching with a compiled pattern
/// (the router's work at run time) and the source maps of the tools and
/// tests. Left out of the macro library, they cost nothing to a user's
/// build; the stand-in framework, the tools and the tests compile them. A
/// call to one of them from the macros fails the link of the macro library.
const MACRO_UNUSED_SOURCES: &[&str] = &[
    "platform/regex/pike.cpp",
    "platform/regex/search.cpp",
    "router/src/resource_match.cpp",
    "platform/tokens/source_map.cpp",
];

/// One static library to build from C++ sources.
pub struct Archive<'a> {
    /// Root of the repository; also the include directory.
    pub root: &'a Path,
    /// Directories (relative to `root`) whose `.cpp` files, at any depth,
    /// go into the archive.
    pub source_dirs: &'a [&'a str],
    /// Single files (relative to `root`) that go into the archive too.
    pub extra_sources: &'a [&'a str],
    /// Files (relative to `root`) of the source directories that stay out.
    pub excluded_sources: &'a [&'a str],
    /// Directories (relative to `root`) whose headers the sources include.
    pub header_dirs: &'a [&'a str],
    /// Library name: the archive is `$OUT_DIR/lib<name>.a`.
    pub name: &'a str,
    /// Whether the crate links the archive (`cargo:rustc-link-lib`), or
    /// only code that names it in a `#[link]` attribute does.
    pub link: bool,
}

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    // The package root holds the core (platform/, router/src/, codegen/src/).
    let root = manifest;
    println!("cargo:rerun-if-changed=codegen/build.rs");
    let core = Archive {
        root: &root,
        source_dirs: &["platform", "router/src", "codegen/src"],
        extra_sources: &[],
        excluded_sources: MACRO_UNUSED_SOURCES,
        header_dirs: &["platform", "router/src", "codegen/src"],
        name: "velmor_core",
        link: true,
    };
    let mut directives = match compile_archive(&core) {
        Ok(lines) => lines,
        Err(message) => {
            // Only the compiler's messages: a failed build script runs
            // again next time, so the cargo directives can wait.
            eprintln!("{}", message);
            std::process::exit(1);
        }
    };
    directives.extend(link_cxx_runtime());
    // A symbol the core lacks must fail the link here, not the compiler's
    // loading of the macro library later (which it reports as "can't find
    // crate").
    if env::var("CARGO_CFG_TARGET_OS").map_or(false, |os| os == "linux") {
        directives.push("cargo:rustc-link-arg=-Wl,-z,defs".to_string());
    }
    for line in directives {
        println!("{}", line);
    }
}

/// Compiles the archive's sources with up to `NUM_JOBS` compiler processes
/// and writes the archive into `$OUT_DIR`. Returns the `cargo:` lines that
/// link it and watch its inputs, for the caller to print. On failure
/// returns a message that holds the compiler's own output.
///
/// Written for a quick build of this script itself (it is compiled before
/// anything else of the crate can start): child processes instead of
/// threads, and few distinct generic instantiations (sorts, closures).
pub fn compile_archive(archive: &Archive) -> Result<Vec<String>, String> {
    let mut directives = Vec::new();
    let out_dir = PathBuf::from(env::var("OUT_DIR").map_err(|_| "OUT_DIR is not set".to_string())?);
    let obj_dir = out_dir.join(format!("{}-obj", archive.name));
    fs::create_dir_all(&obj_dir).map_err(|e| format!("cannot create {}: {}", obj_dir.display(), e))?;

    let mut sources = Vec::new();
    let mut headers = Vec::new();
    for dir in archive.source_dirs {
        let path = archive.root.join(dir);
        directives.push(format!("cargo:rerun-if-changed={}", path.display()));
        walk(&path, &mut sources, &mut headers)?;
    }
    for dir in archive.header_dirs {
        if !archive.source_dirs.contains(dir) {
            let path = archive.root.join(dir);
            directives.push(format!("cargo:rerun-if-changed={}", path.display()));
            walk(&path, &mut Vec::new(), &mut headers)?;
        }
    }
    for file in archive.excluded_sources {
        let excluded = archive.root.join(file);
        sources.retain(|source| *source != excluded);
    }
    for file in archive.extra_sources {
        sources.push(archive.root.join(file));
    }
    sort_small(&mut sources);
    sources.dedup();
    sort_small(&mut headers);
    for file in &sources {
        directives.push(format!("cargo:rerun-if-changed={}", file.display()));
    }
    for file in &headers {
        directives.push(format!("cargo:rerun-if-changed={}", file.display()));
    }
    for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB", UNITY_ENV] {
        directives.push(format!("cargo:rerun-if-env-changed={}", var));
    }

    let compiler = non_empty_var("CXX").unwrap_or_else(|| "c++".to_string());
    let mut words = compiler.split_whitespace();
    let program = words.next().unwrap_or("c++").to_string();
    let mut flags: Vec<String> = Vec::new();
    for word in words {
        flags.push(word.to_string());
    }
    for flag in ["-std=c++20", "-fPIC", "-fvisibility=hidden", OPT_LEVEL] {
        flags.push(flag.to_string());
    }
    if is_gcc(&program, &flags) {
        for flag in GCC_SPARE_PASSES {
            flags.push(flag.to_string());
        }
    }
    flags.push(format!("-I{}", archive.root.display()));
    if let Some(extra) = non_empty_var("CXXFLAGS") {
        for word in extra.split_whitespace() {
            flags.push(word.to_string());
        }
    }
    let mut newest_header = (0, 0);
    for header in &headers {
        newest_header = newest_header.max(stamp(header));
    }
    let base_key = format!("{}|{}|{:?}", program, flags.join(" "), newest_header);

    let mut jobs = env::var("NUM_JOBS").ok().and_then(|s| s.parse::<usize>().ok()).unwrap_or(0);
    if jobs == 0 {
        jobs = std::thread::available_parallelism().map_or(1, |n| n.get());
    }
    let jobs = jobs.min(sources.len()).max(1);
    let unity = env::var(UNITY_ENV).map_or(true, |v| v != "0");
    let units = if unity {
        unity_units(&obj_dir, &sources, jobs)?
    } else {
        single_units(&obj_dir, archive.root, &sources)
    };

    let mut failures = Vec::new();
    // (unit index, compiler process, the unit's cache key)
    let mut running: Vec<(usize, Child, String)> = Vec::new();
    let mut next = 0;
    loop {
        while running.len() < jobs && next < units.len() {
            let unit = &units[next];
            next += 1;
            let key = format!("{}|{}", base_key, unit.key);
            let key_path = unit.object.with_extension("key");
            if unit.object.exists() && fs::read_to_string(&key_path).ok().as_deref() == Some(key.as_str()) {
                continue;
            }
            let _ = fs::remove_file(&key_path);
            // The compiler's output goes to a file: a pipe that nobody reads
            // while the child runs would stall it once full.
            let log = fs::File::create(unit.object.with_extension("log"))
                .map_err(|e| format!("error: cannot write {}: {}", unit.object.display(), e))?;
            let log_err = log.try_clone().map_err(|e| format!("error: {}", e))?;
            let child = Command::new(&program)
                .args(&flags)
                .arg("-c")
                .arg(&unit.file)
                .arg("-o")
                .arg(&unit.object)
                .stdin(Stdio::null())
                .stdout(log)
                .stderr(log_err)
                .spawn();
            match child {
                Ok(child) => running.push((next - 1, child, key)),
                Err(e) => {
                    // Every other unit would fail the same way: start no more.
                    failures.push(format!(
                        "error: cannot run the C++ compiler `{}` (set CXX to choose another): {}",
                        program, e
                    ));
                    next = units.len();
                }
            }
        }
        if running.is_empty() {
            break;
        }
        let mut finished = None;
        for (slot, (_, child, _)) in running.iter_mut().enumerate() {
            match child.try_wait() {
                Ok(Some(status)) => {
                    finished = Some((slot, status.success()));
                    break;
                }
                Ok(None) => {}
                Err(_) => {
                    finished = Some((slot, false));
                    break;
                }
            }
        }
        let (slot, success) = match finished {
            Some(done) => done,
            None => {
                std::thread::sleep(Duration::from_millis(5));
                continue;
            }
        };
        let (index, _, key) = running.swap_remove(slot);
        let unit = &units[index];
        let output = fs::read_to_string(unit.object.with_extension("log")).unwrap_or_default();
        if success {
            let _ = fs::write(unit.object.with_extension("key"), key);
            for line in output.lines() {
                directives.push(format!("cargo:warning={}", line));
            }
        } else {
            failures.push(format!("error: compiling {} failed:\n{}", unit.file.display(), output));
        }
    }
    if !failures.is_empty() {
        return Err(format!(
            "{}\nerror: {} of {} C++ units of `{}` failed to compile",
            failures.join("\n"),
            failures.len(),
            units.len(),
            archive.name
        ));
    }

    let lib = out_dir.join(format!("lib{}.a", archive.name));
    let _ = fs::remove_file(&lib);
    let ar = non_empty_var("AR").unwrap_or_else(|| "ar".to_string());
    let mut command = Command::new(&ar);
    command.arg("crs").arg(&lib);
    for unit in &units {
        command.arg(&unit.object);
    }
    let status = command
        .output()
        .map_err(|e| format!("error: cannot run the archiver `{}` (set AR to choose another): {}", ar, e))?;
    if !status.status.success() {
        return Err(format!("error: `{} crs {}` failed:\n{}", ar, lib.display(), String::from_utf8_lossy(&status.stderr)));
    }
    directives.push(format!("cargo:rustc-link-search=native={}", out_dir.display()));
    if archive.link {
        directives.push(format!("cargo:rustc-link-lib=static={}", archive.name));
    }
    Ok(directives)
}

/// Insertion sort: the lists here have a few dozen entries, and the
/// standard sorts add more code to compile than this whole script.
fn sort_small<T: PartialOrd>(items: &mut [T]) {
    for i in 1..items.len() {
        let mut j = i;
        while j > 0 && items[j] < items[j - 1] {
            items.swap(j, j - 1);
            j -= 1;
        }
    }
}

/// Whether the compiler is GCC: its `--version` names the Free Software
/// Foundation (clang's, which also answers to `gcc` names, does not).
fn is_gcc(program: &str, flags: &[String]) -> bool {
    let output = Command::new(program).args(flags).arg("--version").stdin(Stdio::null()).output();
    output.map_or(false, |out| String::from_utf8_lossy(&out.stdout).contains("Free Software Foundation"))
}

fn non_empty_var(name: &str) -> Option<String> {
    env::var(name).ok().filter(|s| !s.trim().is_empty())
}

/// One translation unit to compile: a source, or a unity file, the object
/// it makes, and the part of its cache key that says whether its inputs
/// changed.
struct Unit {
    file: PathBuf,
    object: PathBuf,
    key: String,
}

fn single_units(obj_dir: &Path, root: &Path, sources: &[PathBuf]) -> Vec<Unit> {
    let mut units = Vec::new();
    for src in sources {
        units.push(Unit { file: src.clone(), object: object_path(obj_dir, root, src), key: format!("{:?}", stamp(src)) });
    }
    units
}

/// Estimated cost of compiling one more translation unit, whatever it
/// holds (the standard headers and ours), in the units of `source_cost`.
const UNIT_OVERHEAD: u64 = 16_000;

/// Standard headers that cost a translation unit noticeably more than the
/// one every file includes (string), with that extra
/// cost in the units of `source_cost` (g++ 12, C++20: 130 to 380 ms each).
/// A unit pays for each once, so sources that include the same ones are
/// best placed together.
const HEAVY_HEADERS: [(&str, u64); 6] = [
    ("algorithm", 2_700),
    ("functional", 7_600),
    ("memory", 4_300),
    ("mutex", 5_200),
    ("set", 3_800),
    ("unordered_map", 4_700),
];

/// What compiling a source costs: the bytes of its lines that are neither
/// blank nor comments (lines that are string literals count for 1/16;
/// generated tables, plain constant data, count for 1/64 on top of that),
/// and which heavy standard headers it includes (a bit per entry of
/// HEAVY_HEADERS).
fn source_cost(src: &Path) -> (u64, u32) {
    let text = fs::read_to_string(src).unwrap_or_default();
    let mut bytes = 0u64;
    let mut headers = 0u32;
    for line in text.lines() {
        let line = line.trim();
        if line.is_empty() || line.starts_with("//") {
            continue;
        }
        bytes += if line.starts_with('"') { line.len() as u64 / 16 } else { line.len() as u64 };
        if let Some(name) = line.strip_prefix("#include <").and_then(|rest| rest.strip_suffix('>')) {
            for (bit, (heavy, _)) in HEAVY_HEADERS.iter().enumerate() {
                if *heavy == name {
                    headers |= 1 << bit;
                }
            }
        }
    }
    let name = src.file_name().map(|n| n.to_string_lossy().into_owned()).unwrap_or_default();
    if name.contains("tables") {
        bytes /= 64;
    }
    (bytes, headers)
}

/// The cost of the heavy headers in the set `headers` (bits as in
/// source_cost).
fn headers_cost(headers: u32) -> u64 {
    let mut cost = 0;
    for (bit, (_, extra)) in HEAVY_HEADERS.iter().enumerate() {
        if headers & (1 << bit) != 0 {
            cost += extra;
        }
    }
    cost
}

/// Splits the sources into `jobs` unity files of about equal estimated cost
/// and writes them into `obj_dir`, leaving unchanged ones untouched. The
/// sources go largest first, each where it adds least: a file lands beside
/// the ones that include the same heavy standard headers when that is
/// cheaper. The units come back largest first, the order to start them in.
fn unity_units(obj_dir: &Path, sources: &[PathBuf], jobs: usize) -> Result<Vec<Unit>, String> {
    let mut by_cost: Vec<(u64, usize)> = Vec::new();
    let mut costs = Vec::new();
    for (i, src) in sources.iter().enumerate() {
        let cost = source_cost(src);
        by_cost.push((cost.0, i));
        costs.push(cost);
    }
    sort_small(&mut by_cost);
    // Per group: estimated cost, heavy headers, member indices.
    let mut groups: Vec<(u64, u32, Vec<usize>)> = Vec::new();
    for _ in 0..jobs {
        groups.push((0, 0, Vec::new()));
    }
    for &(bytes, i) in by_cost.iter().rev() {
        let headers = costs[i].1;
        let mut best = 0;
        let mut best_total = u64::MAX;
        for (g, group) in groups.iter().enumerate() {
            let opening = if group.2.is_empty() { UNIT_OVERHEAD } else { 0 };
            let total = group.0 + opening + bytes + headers_cost(headers & !group.1);
            if total < best_total {
                best = g;
                best_total = total;
            }
        }
        let group = &mut groups[best];
        group.0 = best_total;
        group.1 |= headers;
        group.2.push(i);
    }
    let mut order: Vec<(u64, usize)> = Vec::new();
    for (g, group) in groups.iter().enumerate() {
        order.push((group.0, g));
    }
    sort_small(&mut order);
    let mut units = Vec::new();
    for &(_, g) in order.iter().rev() {
        let members = &mut groups[g].2;
        if members.is_empty() {
            continue;
        }
        sort_small(members);
        let mut text = String::from("// Generated by build.rs: one translation unit of the core.\n");
        let mut key = String::new();
        for &i in members.iter() {
            text.push_str(&format!("#include \"{}\"\n", sources[i].display()));
            key.push_str(&format!("{}={:?};", sources[i].display(), stamp(&sources[i])));
        }
        let file = obj_dir.join(format!("unity_{}.cpp", g));
        if fs::read_to_string(&file).ok().as_deref() != Some(text.as_str()) {
            fs::write(&file, &text).map_err(|e| format!("error: cannot write {}: {}", file.display(), e))?;
        }
        let object = object_path(obj_dir, obj_dir, &file);
        units.push(Unit { file, object, key });
    }
    Ok(units)
}

/// The line that links the C++ runtime: `$CXXSTDLIB` when set (empty:
/// none), otherwise the platform's usual one.
pub fn link_cxx_runtime() -> Vec<String> {
    let target = env::var("TARGET").unwrap_or_default();
    let lib = match env::var("CXXSTDLIB") {
        Ok(name) => name,
        Err(_) if target.contains("msvc") => String::new(),
        Err(_) if target.contains("apple") || target.contains("freebsd") || target.contains("openbsd") => "c++".to_string(),
        Err(_) => "stdc++".to_string(),
    };
    if lib.trim().is_empty() {
        return Vec::new();
    }
    vec![format!("cargo:rustc-link-lib=dylib={}", lib.trim())]
}

/// Collects `.cpp` files and headers below `dir`, skipping hidden entries.
fn walk(dir: &Path, sources: &mut Vec<PathBuf>, headers: &mut Vec<PathBuf>) -> Result<(), String> {
    let mut pending = vec![dir.to_path_buf()];
    while let Some(dir) = pending.pop() {
        let entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(e) if e.kind() == std::io::ErrorKind::NotFound => continue,
            Err(e) => return Err(format!("error: cannot read {}: {}", dir.display(), e)),
        };
        for entry in entries {
            let entry = entry.map_err(|e| format!("error: cannot read {}: {}", dir.display(), e))?;
            let path = entry.path();
            if entry.file_name().to_string_lossy().starts_with('.') {
                continue;
            }
            if path.is_dir() {
                pending.push(path);
                continue;
            }
            match path.extension().and_then(|e| e.to_str()) {
                Some("cpp") => sources.push(path),
                Some(ext) if HEADER_EXTENSIONS.contains(&ext) => headers.push(path),
                _ => {}
            }
        }
    }
    Ok(())
}

/// The object of `src` in `obj_dir`, named after its path below `base`.
fn object_path(obj_dir: &Path, base: &Path, src: &Path) -> PathBuf {
    let rel = src.strip_prefix(base).unwrap_or(src);
    let name: String = rel
        .to_string_lossy()
        .chars()
        .map(|c| if c.is_ascii_alphanumeric() || c == '.' || c == '_' || c == '-' { c } else { '_' })
        .collect();
    obj_dir.join(format!("{}.o", name))
}

/// Modification time (ns) and size of a file, the part of a cache key that
/// says whether it changed; (0, 0) when it cannot be read.
fn stamp(path: &Path) -> (u128, u64) {
    let meta = match fs::metadata(path) {
        Ok(meta) => meta,
        Err(_) => return (0, 0),
    };
    let nanos = meta
        .modified()
        .ok()
        .and_then(|m| m.duration_since(UNIX_EPOCH).ok())
        .map(|d| d.as_nanos())
        .unwrap_or(0);
    (nanos, meta.len())
}
