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
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::time::UNIX_EPOCH;

/// The optimisation level of the core in every profile. Measured with g++ 12
/// on the whole core (clean `cargo build -j 2`, and the in-process expansion
/// benchmark): -O0 builds in 10.6 s but expands 12 times slower than -O1
/// (700 against 58 us per handler); -O1 expands fastest but builds in 14 s;
/// -Og builds as fast as -O0 (10 s) and expands within 5% of -O1. (clang 14
/// at -O0 compiles the core in about half the time of g++, but expands as
/// slowly as g++ at -O0; at -O1 it takes more than twice as long as g++.)
pub const OPT_LEVEL: &str = "-Og";

/// Sources are compiled as one translation unit per job ("unity" files that
/// include them), so the standard headers and the shared templates are
/// parsed and instantiated once per job instead of once per file: a clean
/// build is several times faster. `VELMOR_UNITY=0` compiles file by file.
const UNITY_ENV: &str = "VELMOR_UNITY";

/// File extensions that count as headers: a change to any of them
/// recompiles every object.
const HEADER_EXTENSIONS: &[&str] = &["hpp", "h", "hh", "inc", "ipp", "def"];

/// One static library to build from C++ sources.
pub struct Archive<'a> {
    /// Root of the repository; also the include directory.
    pub root: &'a Path,
    /// Directories (relative to `root`) whose `.cpp` files, at any depth,
    /// go into the archive.
    pub source_dirs: &'a [&'a str],
    /// Single files (relative to `root`) that go into the archive too.
    pub extra_sources: &'a [&'a str],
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
    let root = manifest.parent().expect("the crate lives in a repository").to_path_buf();
    println!("cargo:rerun-if-changed=build.rs");
    let core = Archive {
        root: &root,
        source_dirs: &["platform", "router/src", "codegen/src"],
        extra_sources: &[],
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

/// Compiles the archive's sources and writes the archive into `$OUT_DIR`.
/// Returns the `cargo:` lines that link it and watch its inputs, for the
/// caller to print. On failure returns a message that holds the compiler's
/// own output.
pub fn compile_archive(archive: &Archive) -> Result<Vec<String>, String> {
    compile_archives(std::slice::from_ref(archive))
}

/// Builds several archives with one pool of `NUM_JOBS` compiler processes,
/// so a small archive compiles beside a large one instead of after it.
pub fn compile_archives(archives: &[Archive]) -> Result<Vec<String>, String> {
    let mut directives = Vec::new();
    let out_dir = PathBuf::from(env::var("OUT_DIR").map_err(|_| "OUT_DIR is not set".to_string())?);
    for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB", UNITY_ENV] {
        directives.push(format!("cargo:rerun-if-env-changed={}", var));
    }
    let compiler = env::var("CXX").ok().filter(|s| !s.trim().is_empty()).unwrap_or_else(|| "c++".to_string());
    let mut compiler_words = compiler.split_whitespace().map(str::to_string);
    let program = compiler_words.next().unwrap_or_else(|| "c++".to_string());
    let mut common_flags: Vec<String> = compiler_words.collect();
    common_flags.extend(["-std=c++20", "-fPIC", "-fvisibility=hidden", OPT_LEVEL].iter().map(|s| s.to_string()));

    let mut inputs = Vec::new();
    for archive in archives {
        let input = collect_inputs(archive, &out_dir, &common_flags, &program, &mut directives)?;
        inputs.push(input);
    }
    let source_count: usize = inputs.iter().map(|input| input.sources.len()).sum();
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|s| s.parse::<usize>().ok())
        .filter(|&n| n > 0)
        .unwrap_or_else(|| std::thread::available_parallelism().map(|n| n.get()).unwrap_or(1))
        .min(source_count.max(1));
    let unity = env::var(UNITY_ENV).map_or(true, |v| v != "0");
    let units = plan_units(&inputs, jobs, unity)?;

    let next = AtomicUsize::new(0);
    let failures: Mutex<Vec<String>> = Mutex::new(Vec::new());
    let warnings: Mutex<Vec<String>> = Mutex::new(Vec::new());
    std::thread::scope(|scope| {
        for _ in 0..jobs.min(units.len()).max(1) {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::SeqCst);
                if i >= units.len() {
                    break;
                }
                let unit = &units[i];
                let input = &inputs[unit.archive];
                let key = format!("{}|{}", input.base_key, unit.key);
                let key_path = unit.object.with_extension("key");
                if unit.object.exists() && fs::read_to_string(&key_path).ok().as_deref() == Some(key.as_str()) {
                    continue;
                }
                let _ = fs::remove_file(&key_path);
                let output =
                    Command::new(&program).args(&input.flags).arg("-c").arg(&unit.file).arg("-o").arg(&unit.object).output();
                match output {
                    Ok(out) if out.status.success() => {
                        let _ = fs::write(&key_path, &key);
                        let text = String::from_utf8_lossy(&out.stderr).into_owned();
                        if !text.trim().is_empty() {
                            warnings.lock().unwrap().push(text);
                        }
                    }
                    Ok(out) => failures.lock().unwrap().push(format!(
                        "error: compiling {} failed:\n{}{}",
                        unit.file.display(),
                        String::from_utf8_lossy(&out.stdout),
                        String::from_utf8_lossy(&out.stderr)
                    )),
                    Err(e) => failures.lock().unwrap().push(format!(
                        "error: cannot run the C++ compiler `{}` (set CXX to choose another): {}",
                        program, e
                    )),
                }
            });
        }
    });
    for text in warnings.into_inner().unwrap() {
        for line in text.lines() {
            directives.push(format!("cargo:warning={}", line));
        }
    }
    let failures = failures.into_inner().unwrap();
    if !failures.is_empty() {
        let names: Vec<&str> = archives.iter().map(|a| a.name).collect();
        return Err(format!(
            "{}\nerror: {} of {} C++ units of `{}` failed to compile",
            failures.join("\n"),
            failures.len(),
            units.len(),
            names.join("`, `")
        ));
    }

    let ar = env::var("AR").ok().filter(|s| !s.trim().is_empty()).unwrap_or_else(|| "ar".to_string());
    for (index, archive) in archives.iter().enumerate() {
        let objects: Vec<&PathBuf> = units.iter().filter(|u| u.archive == index).map(|u| &u.object).collect();
        let lib = out_dir.join(format!("lib{}.a", archive.name));
        let _ = fs::remove_file(&lib);
        let status = Command::new(&ar)
            .arg("crs")
            .arg(&lib)
            .args(&objects)
            .output()
            .map_err(|e| format!("error: cannot run the archiver `{}` (set AR to choose another): {}", ar, e))?;
        if !status.status.success() {
            return Err(format!("error: `{} crs {}` failed:\n{}", ar, lib.display(), String::from_utf8_lossy(&status.stderr)));
        }
        if archive.link {
            directives.push(format!("cargo:rustc-link-lib=static={}", archive.name));
        }
    }
    directives.push(format!("cargo:rustc-link-search=native={}", out_dir.display()));
    Ok(directives)
}

/// What one archive compiles: its sources, where its objects go, and its
/// flags and the part of the cache key its headers make.
struct Inputs {
    root: PathBuf,
    sources: Vec<PathBuf>,
    obj_dir: PathBuf,
    flags: Vec<String>,
    base_key: String,
}

fn collect_inputs(
    archive: &Archive,
    out_dir: &Path,
    common_flags: &[String],
    program: &str,
    directives: &mut Vec<String>,
) -> Result<Inputs, String> {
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
        if archive.source_dirs.contains(dir) {
            continue;
        }
        let path = archive.root.join(dir);
        directives.push(format!("cargo:rerun-if-changed={}", path.display()));
        walk(&path, &mut Vec::new(), &mut headers)?;
    }
    for file in archive.extra_sources {
        sources.push(archive.root.join(file));
    }
    sources.sort();
    sources.dedup();
    headers.sort();
    for file in sources.iter().chain(headers.iter()) {
        directives.push(format!("cargo:rerun-if-changed={}", file.display()));
    }
    let mut flags = common_flags.to_vec();
    flags.push(format!("-I{}", archive.root.display()));
    if let Ok(extra) = env::var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(str::to_string));
    }
    let newest_header = headers.iter().map(|h| stamp(h)).max().unwrap_or_default();
    let base_key = format!("{}|{}|{:?}", program, flags.join(" "), newest_header);
    Ok(Inputs { root: archive.root.to_path_buf(), sources, obj_dir, flags, base_key })
}

/// One translation unit to compile: a source, or a unity file, the object
/// it makes, and the part of its cache key that says whether its inputs
/// changed.
struct Unit {
    archive: usize,
    file: PathBuf,
    object: PathBuf,
    key: String,
    cost: u64,
}

/// Estimated cost of compiling one more translation unit, whatever it
/// holds (the standard headers and ours), in the units of `source_cost`.
const UNIT_OVERHEAD: u64 = 16_000;

/// Standard headers that cost a translation unit noticeably more than the
/// ones every file includes (string, vector, optional), with that extra
/// cost in the units of `source_cost` (g++ 12, C++20: 130 to 380 ms each).
/// A unit pays for each once, so sources that include the same ones are
/// best placed together.
const HEAVY_HEADERS: &[(&str, u64)] = &[
    ("algorithm", 2_700),
    ("functional", 7_600),
    ("memory", 4_300),
    ("mutex", 5_200),
    ("set", 3_800),
    ("unordered_map", 4_700),
];

/// What compiling a source costs: the bytes of its lines that are neither
/// blank nor comments (generated tables, plain constant data, count for
/// 1/64), and the heavy standard headers it includes.
struct SourceCost {
    bytes: u64,
    headers: Vec<&'static str>,
}

fn source_cost(src: &Path) -> SourceCost {
    let text = fs::read_to_string(src).unwrap_or_default();
    let headers = HEAVY_HEADERS
        .iter()
        .filter(|(name, _)| text.lines().any(|line| line.trim() == format!("#include <{}>", name)))
        .map(|(name, _)| *name)
        .collect();
    let bytes: usize = text
        .lines()
        .map(str::trim)
        .filter(|line| !line.is_empty() && !line.starts_with("//"))
        .map(str::len)
        .sum();
    let name = src.file_name().map(|n| n.to_string_lossy().into_owned()).unwrap_or_default();
    let bytes = if name.contains("tables") { bytes as u64 / 64 } else { bytes as u64 };
    SourceCost { bytes, headers }
}

fn header_cost(name: &str) -> u64 {
    HEAVY_HEADERS.iter().find(|(n, _)| *n == name).map_or(0, |(_, cost)| *cost)
}

/// Splits the sources into translation units for `jobs` compiler
/// processes. Unity builds give each process at most one unity file per
/// archive (files of different archives never share a unit), planned so
/// that the processes' estimated loads come out even: the smaller archives
/// are placed first, and the sources of the larger ones fill in around
/// them, largest first, each where it adds least. Unity files are written
/// into the archive's object directory, unchanged ones left untouched. The
/// units come back largest first, the order in which to start them.
fn plan_units(inputs: &[Inputs], jobs: usize, unity: bool) -> Result<Vec<Unit>, String> {
    let jobs = jobs.max(1);
    let mut units = Vec::new();
    if !unity {
        for (archive, input) in inputs.iter().enumerate() {
            for src in &input.sources {
                units.push(Unit {
                    archive,
                    file: src.clone(),
                    object: object_path(&input.obj_dir, &input.root, src),
                    key: format!("{:?}", stamp(src)),
                    cost: {
                        let c = source_cost(src);
                        UNIT_OVERHEAD + c.bytes + c.headers.iter().map(|h| header_cost(h)).sum::<u64>()
                    },
                });
            }
        }
        units.sort_by_key(|u| std::cmp::Reverse(u.cost));
        return Ok(units);
    }
    let costs: Vec<Vec<SourceCost>> =
        inputs.iter().map(|input| input.sources.iter().map(|s| source_cost(s)).collect()).collect();
    let mut order: Vec<usize> = (0..inputs.len()).collect();
    order.sort_by_key(|&a| costs[a].iter().map(|c| c.bytes).sum::<u64>());
    let mut loads = vec![0u64; jobs];
    for archive in order {
        let input = &inputs[archive];
        // groups[w]: the estimated cost, the sources and the heavy headers
        // of what process w compiles of this archive.
        let mut groups: Vec<(u64, Vec<&PathBuf>, Vec<&str>)> = vec![(0, Vec::new(), Vec::new()); jobs];
        let mut by_cost: Vec<usize> = (0..input.sources.len()).collect();
        by_cost.sort_by_key(|&i| std::cmp::Reverse(costs[archive][i].bytes));
        for i in by_cost {
            let cost = &costs[archive][i];
            let extra = |group: &(u64, Vec<&PathBuf>, Vec<&str>)| {
                let opening = if group.1.is_empty() { UNIT_OVERHEAD } else { 0 };
                let headers: u64 = cost.headers.iter().filter(|h| !group.2.contains(h)).map(|h| header_cost(h)).sum();
                opening + headers + cost.bytes
            };
            let w = (0..jobs).min_by_key(|&w| loads[w] + extra(&groups[w])).expect("at least one job");
            let added = extra(&groups[w]);
            loads[w] += added;
            groups[w].0 += added;
            groups[w].1.push(&input.sources[i]);
            for h in &cost.headers {
                if !groups[w].2.contains(h) {
                    groups[w].2.push(h);
                }
            }
        }
        for (w, (cost, mut members, _)) in groups.into_iter().enumerate() {
            if members.is_empty() {
                continue;
            }
            members.sort();
            let mut text = String::from("// Generated by build.rs: one translation unit of the core.\n");
            let mut key = String::new();
            for src in &members {
                text.push_str(&format!("#include \"{}\"\n", src.display()));
                key.push_str(&format!("{}={:?};", src.display(), stamp(src)));
            }
            let file = input.obj_dir.join(format!("unity_{}.cpp", w));
            if fs::read_to_string(&file).ok().as_deref() != Some(text.as_str()) {
                fs::write(&file, &text).map_err(|e| format!("error: cannot write {}: {}", file.display(), e))?;
            }
            let object = object_path(&input.obj_dir, &input.obj_dir, &file);
            units.push(Unit { archive, file, object, key, cost });
        }
    }
    units.sort_by_key(|u| std::cmp::Reverse(u.cost));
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
