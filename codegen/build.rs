//! Builds the C++ core of the crate.
//!
//! Every `.cpp` under `platform/`, `router/src/` and `codegen/src/` of the
//! repository is compiled with `$CXX` (default `c++`) in parallel, archived
//! into `$OUT_DIR/libvelmor_core.a` and linked statically; the C++ runtime is
//! linked dynamically. Objects are kept in `$OUT_DIR` and recompiled only
//! when their source, the compiler, the flags or any header changed.
//!
//! This file is also included as a module by the stand-in framework's build
//! script (`support/velmor_web/build.rs`), which uses `compile_archive`.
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
/// -Og builds as fast as -O0 (10 s) and expands within 5% of -O1.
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
    // C ABI functions that only the crate's own unit tests link against (a
    // throwing entry, for the bridge's error path). The product never links
    // this archive.
    let hooks = Archive {
        root: &root,
        source_dirs: &["tests/host/hooks"],
        extra_sources: &[],
        header_dirs: &["platform", "codegen/src"],
        name: "velmor_test_hooks",
        link: false,
    };
    let mut archives = vec![core];
    if root.join("tests/host/hooks").is_dir() {
        archives.push(hooks);
    }
    let mut directives = Vec::new();
    for archive in &archives {
        match compile_archive(archive) {
            Ok(lines) => directives.extend(lines),
            Err(message) => {
                // Only the compiler's messages: a failed build script runs
                // again next time, so the cargo directives can wait.
                eprintln!("{}", message);
                std::process::exit(1);
            }
        }
    }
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
    for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB", UNITY_ENV] {
        directives.push(format!("cargo:rerun-if-env-changed={}", var));
    }

    let compiler = env::var("CXX").ok().filter(|s| !s.trim().is_empty()).unwrap_or_else(|| "c++".to_string());
    let mut compiler_words = compiler.split_whitespace().map(str::to_string);
    let program = compiler_words.next().unwrap_or_else(|| "c++".to_string());
    let mut flags: Vec<String> = compiler_words.collect();
    flags.extend(["-std=c++20", "-fPIC", OPT_LEVEL].iter().map(|s| s.to_string()));
    flags.push(format!("-I{}", archive.root.display()));
    if let Ok(extra) = env::var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(str::to_string));
    }
    let newest_header = headers.iter().map(|h| stamp(h)).max().unwrap_or_default();
    let base_key = format!("{}|{}|{:?}", program, flags.join(" "), newest_header);

    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|s| s.parse::<usize>().ok())
        .filter(|&n| n > 0)
        .unwrap_or_else(|| std::thread::available_parallelism().map(|n| n.get()).unwrap_or(1))
        .min(sources.len().max(1));

    let unity = env::var(UNITY_ENV).map_or(true, |v| v != "0");
    let units = if unity { unity_units(&obj_dir, &sources, jobs)? } else { single_units(&sources) };
    let objects: Vec<PathBuf> = units.iter().map(|unit| object_path(&obj_dir, archive.root, &unit.file)).collect();
    let next = AtomicUsize::new(0);
    let failures: Mutex<Vec<String>> = Mutex::new(Vec::new());
    let warnings: Mutex<Vec<String>> = Mutex::new(Vec::new());
    std::thread::scope(|scope| {
        for _ in 0..jobs.min(units.len().max(1)) {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::SeqCst);
                if i >= units.len() {
                    break;
                }
                let (src, obj) = (&units[i].file, &objects[i]);
                let key = format!("{}|{}", base_key, units[i].key);
                let key_path = obj.with_extension("key");
                if obj.exists() && fs::read_to_string(&key_path).ok().as_deref() == Some(key.as_str()) {
                    continue;
                }
                let _ = fs::remove_file(&key_path);
                let output = Command::new(&program).args(&flags).arg("-c").arg(src).arg("-o").arg(obj).output();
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
                        src.display(),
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
        return Err(format!(
            "{}\nerror: {} of {} C++ sources of `{}` failed to compile",
            failures.join("\n"),
            failures.len(),
            sources.len(),
            archive.name
        ));
    }

    let lib = out_dir.join(format!("lib{}.a", archive.name));
    let _ = fs::remove_file(&lib);
    let ar = env::var("AR").ok().filter(|s| !s.trim().is_empty()).unwrap_or_else(|| "ar".to_string());
    let status = Command::new(&ar)
        .arg("crs")
        .arg(&lib)
        .args(&objects)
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

/// One translation unit to compile: a source, or a unity file, and the part
/// of its cache key that says whether its inputs changed.
struct Unit {
    file: PathBuf,
    key: String,
}

fn single_units(sources: &[PathBuf]) -> Vec<Unit> {
    sources.iter().map(|src| Unit { file: src.clone(), key: format!("{:?}", stamp(src)) }).collect()
}

/// Splits the sources into `jobs` unity files of about equal cost (file
/// size; generated tables, plain constant data, count for 1/64) and writes them into
/// `obj_dir`, leaving unchanged ones untouched.
fn unity_units(obj_dir: &Path, sources: &[PathBuf], jobs: usize) -> Result<Vec<Unit>, String> {
    let count = jobs.max(1).min(sources.len().max(1));
    let cost = |src: &PathBuf| {
        let size = fs::metadata(src).map(|m| m.len()).unwrap_or(0);
        let name = src.file_name().map(|n| n.to_string_lossy().into_owned()).unwrap_or_default();
        if name.contains("tables") { size / 64 } else { size }
    };
    let mut by_cost: Vec<&PathBuf> = sources.iter().collect();
    by_cost.sort_by_key(|src| std::cmp::Reverse(cost(src)));
    let mut groups: Vec<(u64, Vec<&PathBuf>)> = vec![(0, Vec::new()); count];
    for src in by_cost {
        let lightest = groups.iter_mut().min_by_key(|g| g.0).expect("at least one group");
        lightest.0 += cost(src);
        lightest.1.push(src);
    }
    let mut units = Vec::new();
    for (i, (_, mut members)) in groups.into_iter().enumerate() {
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
        let file = obj_dir.join(format!("unity_{}.cpp", i));
        if fs::read_to_string(&file).ok().as_deref() != Some(text.as_str()) {
            fs::write(&file, &text).map_err(|e| format!("error: cannot write {}: {}", file.display(), e))?;
        }
        units.push(Unit { file, key });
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

fn object_path(obj_dir: &Path, root: &Path, src: &Path) -> PathBuf {
    let rel = src.strip_prefix(root).unwrap_or(src);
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
