//! Builds the C++ core of the crate.
//!
//! Every `.cpp` under `platform/`, `router/src/` and `codegen/src/` of the
//! package is compiled with the C++ compiler, archived into
//! `$OUT_DIR/libvelmor_core.a` (`velmor_core.lib` with MSVC) and linked
//! statically; the C++ runtime is linked dynamically. Objects are kept in
//! `$OUT_DIR` and recompiled only when their source, the compiler (its path
//! or its version), the flags or any header changed.
//!
//! The compiler families it knows are GCC, Clang (Apple's included), MSVC
//! (`cl.exe`) and `clang-cl`; each gets its own flags (see `compile_flags`).
//! It reads the variables that build scripts compiling C/C++ for Rust
//! crates conventionally read:
//!
//! - `CXX`: the compiler, with leading arguments if any (`ccache g++`);
//!   default `c++`, `cl.exe` for MSVC targets.
//! - `CXXFLAGS`: more flags, after ours (so `-O2` there wins).
//! - `AR`: the archiver; default `ar`, `lib.exe` for MSVC, `llvm-lib` for
//!   clang-cl.
//! - `CXXSTDLIB`: the C++ runtime to link (`stdc++`, `c++`; empty: none);
//!   default libstdc++, libc++ on Apple and the BSDs, none for MSVC.
//!
//! Each is looked up as `<VAR>_<target>` (`CXX_x86_64-unknown-linux-gnu`),
//! `<VAR>_<target with underscores>` (`CXX_x86_64_unknown_linux_gnu`),
//! `HOST_<VAR>` or `TARGET_<VAR>` (HOST_ when the target is the host, as it
//! always is for the macro crate), then `<VAR>`: the first one set wins.
//! Also read: `TARGET`, `HOST`, `OPT_LEVEL` (0 and 1: the level the macros
//! are measured at; 2 and 3: `-O2`; s and z: `-Os`), `NUM_JOBS`,
//! `CARGO_CFG_TARGET_FEATURE` (`crt-static` selects MSVC's static runtime),
//! `CARGO_MAKEFLAGS` (cargo's jobserver: see `Jobserver`) and
//! `VELMOR_UNITY` (`0` compiles file by file).
//!
//! This file is also included as a module by the build scripts of the
//! stand-in framework (`support/velmor_web/build.rs`), of the crate's
//! test hooks (`codegen/test_hooks/build.rs`) and of the command-line tools
//! (`tools/build.rs`), which use `compile_archive`, and by the tests of its
//! command lines (`codegen/build_tests`).
#![allow(dead_code)]

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};
use std::time::{Duration, UNIX_EPOCH};

/// The passes of g++'s -Og beyond -O0 that the expansion does not need:
/// with inlining left on and these off, a unit of the core compiles in 9%
/// fewer instructions (10.45 against 9.47 G, callgrind) and 11% less time,
/// and expanding 150 handlers takes 5% more instructions than with all of
/// -Og (108 against 103 M). Given only to GCC (other compilers reject
/// them).
///
/// -Og itself: measured with g++ 12 on the whole core as one unit (CPU
/// time) and with the 20-line handler of bench/expand.cpp, in one sitting:
/// -O0 compiles in 5.2 s and expands in 35 us, -Og with these passes off
/// in 5.9 s and 8.2 us, -O1 in 11.3 s, -O2 in 20.6 s and 5.1 us. A clean
/// build pays the compile whatever the program; the expansion, some
/// microseconds per handler.
pub const GCC_SPARE_PASSES: &[&str] = &[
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

/// Clang has no level between -O0 and its whole -O1 pipeline (its -Og is
/// -O1). Measured with clang 14 as for `GCC_SPARE_PASSES`: the core
/// compiles in 3.8 s at -O0 and 17.3 s at -O1 (g++'s -Og with the spare
/// passes: 5.9 s); the 20-line handler expands in 32 us at -O0 and 5.3 us
/// at -O1. A clean build pays the -O1 difference whatever the program, the
/// expansion some 27 us per handler, so Clang gets -O0 (`CXXFLAGS=-O1` or
/// an optimised build-override profile choose the other).
pub const CLANG_EXPANSION_LEVEL: &str = "-O0";

/// `CLANG_EXPANSION_LEVEL` as clang-cl spells it.
pub const CLANG_CL_EXPANSION_LEVEL: &str = "/Od";

/// MSVC has no -Og either, and /Od does not inline, which is what the
/// expansion's speed depends on most (7 to 12 times, measured with g++ and
/// clang); /O1 is its cheaper optimising level. Not measured here (no MSVC
/// on the build machines).
pub const MSVC_EXPANSION_LEVEL: &str = "/O1";

/// Without a usable jobserver, at most this many compilers run at once
/// (fewer when `NUM_JOBS` is smaller).
pub const FALLBACK_JOBS: usize = 2;

/// Sources are compiled as one translation unit per job ("unity" files that
/// include them), so the standard headers and the shared templates are
/// parsed and instantiated once per job instead of once per file: a clean
/// build is several times faster. `VELMOR_UNITY=0` compiles file by file.
const UNITY_ENV: &str = "VELMOR_UNITY";

/// File extensions that count as headers: a change to any of them
/// recompiles every object.
const HEADER_EXTENSIONS: &[&str] = &["hpp", "h", "hh", "inc", "ipp", "def"];

/// Core sources the macros never call: searching with a compiled pattern
/// (the router's work at run time), the source maps of the tools and tests,
/// and the C++ host the tests and benchmarks expand through. Left out of the
/// macro library (and of the package), they cost nothing to a user's build;
/// the stand-in framework, the tools and the tests compile them. A call to
/// one of them from the macros fails the link of the macro library.
const MACRO_UNUSED_SOURCES: &[&str] = &[
    "platform/regex/pike.cpp",
    "platform/regex/search.cpp",
    "router/src/resource_match.cpp",
    "platform/tokens/source_map.cpp",
    "codegen/src/host/local_host.cpp",
];

/// One static library to build from C++ sources.
pub struct Archive<'a> {
    /// Root of the sources; also the include directory.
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
    /// Library name: the archive is `$OUT_DIR/lib<name>.a` (`<name>.lib`
    /// with MSVC).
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

/// The compiler families, which differ in their command lines.
// Debug for the tests only: each derive costs this script compile time.
#[derive(Clone, Copy, PartialEq, Eq)]
#[cfg_attr(test, derive(Debug))]
pub enum Family {
    Gcc,
    /// Clang with the GCC-style driver, Apple's included; also any compiler
    /// that answers `--version` with neither name (it gets the flags every
    /// GCC-style driver takes).
    Clang,
    Msvc,
    ClangCl,
}

impl Family {
    /// Whether the command line is MSVC's (`/flag`).
    pub fn msvc_style(self) -> bool {
        matches!(self, Family::Msvc | Family::ClangCl)
    }
}

/// What the command lines depend on besides the family.
#[cfg_attr(test, derive(Debug))]
pub struct Options {
    /// The target triple.
    pub target: String,
    /// Cargo's `OPT_LEVEL` of the crate being built.
    pub opt_level: String,
    /// Whether the target links the C runtime statically (`crt-static`).
    pub crt_static: bool,
    /// `CXXSTDLIB`, when set.
    pub stdlib: Option<String>,
}

/// The family of the compiler whose command words (program and leading
/// arguments) are `words`, from its name and what it printed for its
/// version probe (`version_probe`).
pub fn detect_family(words: &[String], version_text: &str) -> Family {
    for word in words {
        if is_flag(word) {
            continue;
        }
        let stem = program_stem(word);
        if stem == "clang-cl" || stem.ends_with("-clang-cl") {
            return Family::ClangCl;
        }
        if stem == "cl" {
            return Family::Msvc;
        }
    }
    if version_text.contains("Free Software Foundation") {
        Family::Gcc
    } else if version_text.contains("Microsoft (R) C/C++") {
        Family::Msvc
    } else {
        Family::Clang
    }
}

/// Whether a word of `CXX` is a flag (`-x`, or `/x` as MSVC writes them)
/// rather than a program.
fn is_flag(word: &str) -> bool {
    word.starts_with('-') || (word.starts_with('/') && !word[1..].contains('/'))
}

/// The file name of a program without directory and `.exe`, lower case.
fn program_stem(word: &str) -> String {
    let start = word.rfind('/').max(word.rfind('\\')).map_or(0, |i| i + 1);
    let name = word[start..].to_ascii_lowercase();
    match name.strip_suffix(".exe") {
        Some(stem) => stem.to_string(),
        None => name,
    }
}

/// The arguments that make the compiler print its version: `cl.exe` prints
/// its banner when called without any (and rejects `--version`).
pub fn version_probe(words: &[String]) -> Vec<String> {
    for word in words {
        if program_stem(word) == "cl" {
            return Vec::new();
        }
    }
    strings(&["--version"])
}

/// The flags that compile every unit of the core, before the include
/// directory, the file names and `CXXFLAGS`:
///
/// - the language level: C++20;
/// - `VELMOR_HOSTED_PARSE`: the parser's stack budget is the one that fits
///   the compiler's stack (platform/syntax/cursor.hpp), whatever the
///   frames of this build;
/// - exceptions: on by default with GCC-style drivers; MSVC and clang-cl
///   need `/EHsc` (fatal errors are C++ exceptions, caught in the bridge);
/// - the optimisation level: for OPT_LEVEL 0 and 1 (every default profile
///   of a proc macro) the measured one of each family (`GCC_SPARE_PASSES`,
///   `CLANG_EXPANSION_LEVEL`, `MSVC_EXPANSION_LEVEL`); 2 and 3: `-O2`
///   (`/O2`); s and z: `-Os` (`/O1`);
/// - PIC and hidden visibility where they mean something (not on Windows;
///   the macro library is a shared object elsewhere);
/// - MSVC: the C runtime Rust links (`/MD`, or `/MT` with `crt-static`),
///   sources read as UTF-8, and `__cplusplus` set to the real level;
/// - `-stdlib=libc++` when `CXXSTDLIB=c++` asks a Clang for libc++.
///
/// No `-w`: neither g++ nor clang warns about the core at these levels,
/// and cargo shows no build-script output of a dependency from a registry.
pub fn compile_flags(family: Family, options: &Options) -> Vec<String> {
    let windows = options.target.contains("windows");
    let level = options.opt_level.as_str();
    let mut flags: Vec<&str> = Vec::new();
    if family.msvc_style() {
        flags.extend_from_slice(&[
            "/nologo",
            "/std:c++20",
            "/DVELMOR_HOSTED_PARSE=1",
            "/EHsc",
            "/utf-8",
            "/Zc:__cplusplus",
        ]);
        flags.push(if options.crt_static { "/MT" } else { "/MD" });
        flags.push(match (level, family) {
            ("2" | "3", _) => "/O2",
            ("s" | "z", _) => "/O1",
            (_, Family::ClangCl) => CLANG_CL_EXPANSION_LEVEL,
            _ => MSVC_EXPANSION_LEVEL,
        });
    } else {
        flags.extend_from_slice(&["-std=c++20", "-DVELMOR_HOSTED_PARSE=1"]);
        if !windows {
            flags.extend_from_slice(&["-fPIC", "-fvisibility=hidden"]);
        }
        match level {
            "2" | "3" => flags.push("-O2"),
            "s" | "z" => flags.push("-Os"),
            _ if family == Family::Gcc => {
                flags.push("-Og");
                flags.extend_from_slice(GCC_SPARE_PASSES);
            }
            _ => flags.push(CLANG_EXPANSION_LEVEL),
        }
        if family == Family::Clang && options.stdlib.as_ref().map_or(false, |lib| lib.trim() == "c++") {
            flags.push("-stdlib=libc++");
        }
    }
    strings(&flags)
}

/// Owned copies of `words`.
fn strings(words: &[&str]) -> Vec<String> {
    let mut out = Vec::with_capacity(words.len());
    for word in words {
        out.push(word.to_string());
    }
    out
}

/// The words of a variable's value (`CXX`, `CXXFLAGS`), owned.
fn split_words(text: &str) -> Vec<String> {
    let mut out = Vec::new();
    for word in text.split_whitespace() {
        out.push(word.to_string());
    }
    out
}

/// The whole command line after the program: `leading` (the words of
/// `CXX` after the program), our flags, the include directory, `CXXFLAGS`,
/// then the file and the object.
pub fn command_line(
    family: Family,
    options: &Options,
    leading: &[String],
    cxxflags: Option<&str>,
    include: &Path,
    file: &Path,
    object: &Path,
) -> Vec<String> {
    let mut args = leading.to_vec();
    args.extend(compile_flags(family, options));
    args.push(include_arg(family, include));
    args.extend(split_words(cxxflags.unwrap_or("")));
    args.extend(output_args(family, file, object));
    args
}

/// The arguments that compile `file` into `object` (after the flags).
pub fn output_args(family: Family, file: &Path, object: &Path) -> Vec<String> {
    if family.msvc_style() {
        vec!["/c".to_string(), file.display().to_string(), format!("/Fo{}", object.display())]
    } else {
        vec!["-c".to_string(), file.display().to_string(), "-o".to_string(), object.display().to_string()]
    }
}

/// The include directory argument.
pub fn include_arg(family: Family, dir: &Path) -> String {
    format!("{}{}", if family.msvc_style() { "/I" } else { "-I" }, dir.display())
}

/// The archiver to use when `AR` is not set.
pub fn default_archiver(family: Family) -> &'static str {
    match family {
        Family::Msvc => "lib.exe",
        Family::ClangCl => "llvm-lib",
        Family::Gcc | Family::Clang => "ar",
    }
}

/// The archiver's arguments before the objects: MSVC's `lib` and
/// `llvm-lib` take `/OUT:`, every `ar` (llvm-ar included) `crs`.
pub fn archiver_args(archiver: &str, lib: &Path) -> Vec<String> {
    let stem = program_stem(archiver.split_whitespace().next().unwrap_or(archiver));
    if stem == "lib" || stem.ends_with("-lib") {
        vec!["/nologo".to_string(), format!("/OUT:{}", lib.display())]
    } else {
        vec!["crs".to_string(), lib.display().to_string()]
    }
}

/// The archive's file name: the one `cargo:rustc-link-lib=static=NAME`
/// makes rustc look for.
pub fn archive_file_name(family: Family, target: &str, name: &str) -> String {
    if family.msvc_style() || target.contains("msvc") {
        format!("{}.lib", name)
    } else {
        format!("lib{}.a", name)
    }
}

/// The object file extension.
pub fn object_extension(family: Family) -> &'static str {
    if family.msvc_style() {
        "obj"
    } else {
        "o"
    }
}

/// The C++ runtime to link: `CXXSTDLIB` when set (empty: none), otherwise
/// the platform's usual one.
pub fn cxx_runtime(target: &str, stdlib: Option<&str>) -> Option<String> {
    let lib = match stdlib {
        Some(name) => name.trim().to_string(),
        None if target.contains("msvc") => String::new(),
        None if uses_libcxx(target) => "c++".to_string(),
        None => "stdc++".to_string(),
    };
    if lib.is_empty() {
        None
    } else {
        Some(lib)
    }
}

/// Whether the target's C++ runtime is libc++ (Apple, the BSDs).
fn uses_libcxx(target: &str) -> bool {
    for os in ["apple", "freebsd", "openbsd", "netbsd", "dragonfly"] {
        if target.contains(os) {
            return true;
        }
    }
    false
}

/// The names under which `var` is looked up for `target`, in order (see
/// the head of this file).
pub fn var_names(var: &str, target: &str, host: &str) -> Vec<String> {
    let kind = if target == host { "HOST" } else { "TARGET" };
    vec![
        format!("{}_{}", var, target),
        format!("{}_{}", var, target.replace('-', "_")),
        format!("{}_{}", kind, var),
        var.to_string(),
    ]
}

/// The value of `var` for the target being built, looked up under each of
/// its names; records them for `cargo:rerun-if-env-changed`.
fn tool_var(var: &str, watched: &mut Vec<String>) -> Option<String> {
    let target = env::var("TARGET").unwrap_or_default();
    let host = env::var("HOST").unwrap_or_else(|_| target.clone());
    let mut found = None;
    for name in var_names(var, &target, &host) {
        if found.is_none() {
            found = env::var(&name).ok();
        }
        watched.push(name);
    }
    found
}

/// The line that links the C++ runtime, for the build scripts that link an
/// archive into a crate.
pub fn link_cxx_runtime() -> Vec<String> {
    let target = env::var("TARGET").unwrap_or_default();
    let stdlib = tool_var("CXXSTDLIB", &mut Vec::new());
    match cxx_runtime(&target, stdlib.as_deref()) {
        Some(lib) => vec![format!("cargo:rustc-link-lib=dylib={}", lib)],
        None => Vec::new(),
    }
}

/// The compiler to run, as found from the environment and its version
/// probe.
struct Toolchain {
    program: String,
    /// `CXX`'s words after the program.
    leading: Vec<String>,
    family: Family,
    options: Options,
    /// What its version probe printed: part of every cache key, so that a
    /// new compiler behind the same name recompiles everything.
    version: String,
}

fn find_toolchain(opt_level: &str, watched: &mut Vec<String>) -> Result<Toolchain, String> {
    let target = env::var("TARGET").unwrap_or_default();
    let default = if target.contains("msvc") { "cl.exe" } else { "c++" };
    let compiler = tool_var("CXX", watched).filter(|s| !s.trim().is_empty()).unwrap_or_else(|| default.to_string());
    let words = split_words(&compiler);
    let program = words[0].clone();
    let probe =
        Command::new(&program).args(&words[1..]).args(version_probe(&words)).stdin(Stdio::null()).output().map_err(
            |e| format!("error: cannot run the C++ compiler `{}` (set CXX to choose another): {}", compiler, e),
        )?;
    let mut version = String::from_utf8_lossy(&probe.stdout).into_owned();
    version.push_str(&String::from_utf8_lossy(&probe.stderr));
    let family = detect_family(&words, &version);
    let stdlib = tool_var("CXXSTDLIB", watched);
    let options = Options {
        target: target.clone(),
        opt_level: opt_level.to_string(),
        crt_static: env::var("CARGO_CFG_TARGET_FEATURE")
            .map_or(false, |f| (",".to_string() + &f + ",").contains(",crt-static,")),
        stdlib,
    };
    Ok(Toolchain { program, leading: words[1..].to_vec(), family, options, version })
}

/// Compiles the archive's sources and writes the archive into `$OUT_DIR`.
/// Returns the `cargo:` lines that link it and watch its inputs, for the
/// caller to print. On failure returns a message that holds the compiler's
/// own output.
///
/// Up to `NUM_JOBS` compilers run at once, each beyond the first on a token
/// from cargo's jobserver, so that the build as a whole stays within `-j`.
///
/// Written for a quick build of this script itself (it is compiled before
/// anything else of the crate can start): child processes instead of
/// threads, and few distinct generic instantiations (sorts, closures).
pub fn compile_archive(archive: &Archive) -> Result<Vec<String>, String> {
    let opt_level = env::var("OPT_LEVEL").unwrap_or_else(|_| "0".to_string());
    compile_archive_at(archive, &opt_level)
}

/// `compile_archive` at the optimisation level `opt_level`, in cargo's
/// notation (`"2"` gives `-O2`; see `compile_flags`), instead of the
/// profile's: the command-line tools are programs, built optimised in
/// every profile.
pub fn compile_archive_at(archive: &Archive, opt_level: &str) -> Result<Vec<String>, String> {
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

    let mut watched = Vec::new();
    let toolchain = find_toolchain(opt_level, &mut watched);
    let extra_flags = tool_var("CXXFLAGS", &mut watched);
    let ar = tool_var("AR", &mut watched);
    watched.push(UNITY_ENV.to_string());
    for name in &watched {
        directives.push(format!("cargo:rerun-if-env-changed={}", name));
    }
    // Without a compiler there is nothing else to say.
    let Toolchain { program, leading, family, options, version } = toolchain?;
    let command = |unit: &Unit| {
        command_line(family, &options, &leading, extra_flags.as_deref(), archive.root, &unit.file, &unit.object)
    };
    // Every header's stamp counts: a header replaced by an older file
    // changes the key too.
    let mut header_hash = Fnv::new();
    for header in &headers {
        header_hash.add(header.to_string_lossy().as_bytes());
        header_hash.add(format!("{:?}", stamp(header)).as_bytes());
    }
    let mut version_hash = Fnv::new();
    version_hash.add(version.as_bytes());
    let base_key = format!("{}|{:016x}|{:016x}", program, version_hash.0, header_hash.0);

    let mut jobs = env::var("NUM_JOBS").ok().and_then(|s| s.parse::<usize>().ok()).unwrap_or(0);
    if jobs == 0 {
        jobs = std::thread::available_parallelism().map_or(1, |n| n.get());
    }
    let jobs = jobs.min(sources.len()).max(1);
    let extension = object_extension(family);
    let unity = env::var(UNITY_ENV).map_or(true, |v| v != "0");
    let units = if unity {
        unity_units(&obj_dir, archive.root, &sources, jobs, extension)?
    } else {
        single_units(&obj_dir, archive.root, &sources, extension)
    };
    // Units whose object is up to date, and the key each other one gets.
    let mut pending: Vec<(usize, String)> = Vec::new();
    for (index, unit) in units.iter().enumerate() {
        // The command line names the unit's files; the rest of it is the
        // same for every unit.
        let key = format!("{}|{}|{}", base_key, command(unit).join(" "), unit.key);
        if !(unit.object.exists()
            && fs::read_to_string(unit.object.with_extension("key")).ok().as_deref() == Some(key.as_str()))
        {
            pending.push((index, key));
        }
    }
    pending.reverse(); // popped from the back: largest unit first

    let jobserver = Jobserver::from_env();
    let limit = if jobserver.is_some() { jobs } else { jobs.min(FALLBACK_JOBS) };
    let mut failures = Vec::new();
    let mut cannot_run = None;
    // (unit index, compiler process, the unit's cache key); the first runs
    // on the script's own token, each other one holds one of `tokens`.
    let mut running: Vec<(usize, Child, String)> = Vec::new();
    let mut tokens: Vec<Token> = Vec::new();
    loop {
        while cannot_run.is_none() && running.len() < limit && !pending.is_empty() {
            if !running.is_empty() {
                if let Some(jobserver) = &jobserver {
                    match jobserver.try_acquire() {
                        Some(token) => tokens.push(token),
                        None => break,
                    }
                }
            }
            let (index, key) = pending.pop().expect("a pending unit");
            let unit = &units[index];
            let _ = fs::remove_file(unit.object.with_extension("key"));
            match start_compiler(&program, &command(unit), unit) {
                Ok(child) => running.push((index, child, key)),
                Err(e) => {
                    // Every other unit would fail the same way: start no more.
                    cannot_run = Some(format!(
                        "error: cannot run the C++ compiler `{}` (set CXX to choose another): {}",
                        program, e
                    ));
                    tokens.truncate(running.len().saturating_sub(1));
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
        // Back to the jobserver as soon as a compiler is done.
        tokens.pop();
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
    if let Some(message) = cannot_run {
        return Err(message);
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

    let target = env::var("TARGET").unwrap_or_default();
    let lib = out_dir.join(archive_file_name(family, &target, archive.name));
    let _ = fs::remove_file(&lib);
    let ar = ar.filter(|s| !s.trim().is_empty()).unwrap_or_else(|| default_archiver(family).to_string());
    let mut ar_words = ar.split_whitespace();
    let mut command = Command::new(ar_words.next().unwrap_or("ar"));
    command.args(ar_words).args(archiver_args(&ar, &lib));
    for unit in &units {
        command.arg(&unit.object);
    }
    let status = command
        .output()
        .map_err(|e| format!("error: cannot run the archiver `{}` (set AR to choose another): {}", ar, e))?;
    if !status.status.success() {
        let mut output = String::from_utf8_lossy(&status.stdout).into_owned();
        output.push_str(&String::from_utf8_lossy(&status.stderr));
        return Err(format!("error: archiving {} with `{}` failed:\n{}", lib.display(), ar, output));
    }
    directives.push(format!("cargo:rustc-link-search=native={}", out_dir.display()));
    if archive.link {
        directives.push(format!("cargo:rustc-link-lib=static={}", archive.name));
    }
    Ok(directives)
}

/// Starts the compiler on one unit. Its output goes to a file: a pipe that
/// nobody reads while the child runs would stall it once full.
fn start_compiler(program: &str, args: &[String], unit: &Unit) -> std::io::Result<Child> {
    let log = fs::File::create(unit.object.with_extension("log"))?;
    let log_err = log.try_clone()?;
    Command::new(program).args(args).stdin(Stdio::null()).stdout(log).stderr(log_err).spawn()
}

/// FNV-1a, 64 bits: a stable hash for cache keys (std's hasher may change
/// between Rust releases).
struct Fnv(u64);

impl Fnv {
    fn new() -> Fnv {
        Fnv(0xcbf2_9ce4_8422_2325)
    }
    fn add(&mut self, bytes: &[u8]) {
        for &b in bytes {
            self.0 = (self.0 ^ b as u64).wrapping_mul(0x0000_0100_0000_01b3);
        }
        // A separator, so that ("ab", "c") and ("a", "bc") differ.
        self.0 = (self.0 ^ 0xff).wrapping_mul(0x0000_0100_0000_01b3);
    }
}

/// Cargo's jobserver, as its `CARGO_MAKEFLAGS` names it: on Unix a pipe
/// (`--jobserver-auth=R,W`, file descriptors this process inherited) or a
/// named pipe (`--jobserver-auth=fifo:PATH`), on Windows a named semaphore
/// (`--jobserver-auth=NAME`). A token is a byte read from the pipe (or a
/// count taken from the semaphore), given back when its compiler is done.
///
/// Tokens are taken without blocking, between the polls of the running
/// compilers, so nothing waits on the jobserver while a compiler could be
/// reaped. Where that is not possible (inherited pipe descriptors outside
/// Linux, whose `/proc/self/fd` reopens them without blocking), or when the
/// variable names no usable jobserver, at most `FALLBACK_JOBS` compilers
/// run at once.
pub struct Jobserver {
    #[cfg(unix)]
    read: fs::File,
    #[cfg(unix)]
    write: fs::File,
    #[cfg(windows)]
    semaphore: windows::Semaphore,
}

/// One token taken from the jobserver; given back when dropped (also when
/// the build fails or unwinds).
pub struct Token<'a> {
    jobserver: &'a Jobserver,
    #[cfg(unix)]
    byte: u8,
}

/// The `--jobserver-auth=` (or older `--jobserver-fds=`) value of a
/// `MAKEFLAGS`-style string: the last one given wins, as with make.
pub fn jobserver_auth(makeflags: &str) -> Option<&str> {
    let mut auth = None;
    for word in makeflags.split_whitespace() {
        if let Some(value) = word.strip_prefix("--jobserver-auth=").or_else(|| word.strip_prefix("--jobserver-fds=")) {
            auth = Some(value);
        }
    }
    auth
}

impl Jobserver {
    /// The jobserver of `CARGO_MAKEFLAGS`, when usable.
    pub fn from_env() -> Option<Jobserver> {
        let flags = env::var("CARGO_MAKEFLAGS").ok()?;
        Jobserver::open(jobserver_auth(&flags)?)
    }

    /// Takes a token if one is free now.
    pub fn try_acquire(&self) -> Option<Token<'_>> {
        #[cfg(unix)]
        {
            let mut byte = [0u8];
            match std::io::Read::read(&mut &self.read, &mut byte) {
                Ok(1) => Some(Token { jobserver: self, byte: byte[0] }),
                _ => None,
            }
        }
        #[cfg(windows)]
        {
            if self.semaphore.try_acquire() {
                Some(Token { jobserver: self })
            } else {
                None
            }
        }
        #[cfg(not(any(unix, windows)))]
        None
    }

    #[cfg(unix)]
    pub fn open(auth: &str) -> Option<Jobserver> {
        use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};
        let nonblock = unix_nonblock()?;
        if let Some(path) = auth.strip_prefix("fifo:") {
            let read = fs::OpenOptions::new().read(true).custom_flags(nonblock).open(path).ok()?;
            let write = fs::OpenOptions::new().write(true).open(path).ok()?;
            return Some(Jobserver { read, write });
        }
        // Inherited descriptors: reopened through /proc, which gives this
        // process a description of the pipe of its own, so that reading
        // without blocking does not change the one cargo reads from.
        if !cfg!(any(target_os = "linux", target_os = "android")) {
            return None;
        }
        let (r, w) = auth.split_once(',')?;
        let (r, w) = (r.parse::<u32>().ok()?, w.parse::<u32>().ok()?);
        let read_path = format!("/proc/self/fd/{}", r);
        let write_path = format!("/proc/self/fd/{}", w);
        // Descriptors that are not pipes were not handed down by a
        // jobserver (make without `+`, say): leave them alone.
        for path in [&read_path, &write_path] {
            if !fs::metadata(path).map_or(false, |m| m.file_type().is_fifo()) {
                return None;
            }
        }
        let read = fs::OpenOptions::new().read(true).custom_flags(nonblock).open(&read_path).ok()?;
        let write = fs::OpenOptions::new().write(true).open(&write_path).ok()?;
        Some(Jobserver { read, write })
    }

    #[cfg(windows)]
    pub fn open(auth: &str) -> Option<Jobserver> {
        windows::Semaphore::open(auth).map(|semaphore| Jobserver { semaphore })
    }

    #[cfg(not(any(unix, windows)))]
    pub fn open(_auth: &str) -> Option<Jobserver> {
        None
    }
}

impl Drop for Token<'_> {
    fn drop(&mut self) {
        #[cfg(unix)]
        {
            let _ = std::io::Write::write_all(&mut &self.jobserver.write, &[self.byte]);
        }
        #[cfg(windows)]
        self.jobserver.semaphore.release();
    }
}

/// `O_NONBLOCK` of the host (the value differs between kernels and, on
/// Linux, between architectures); None where it is not known here.
#[cfg(unix)]
fn unix_nonblock() -> Option<i32> {
    if cfg!(any(target_os = "linux", target_os = "android")) {
        if cfg!(any(target_arch = "mips", target_arch = "mips64")) {
            Some(0x80)
        } else if cfg!(any(target_arch = "sparc", target_arch = "sparc64")) {
            Some(0x4000)
        } else if cfg!(any(
            target_arch = "x86",
            target_arch = "x86_64",
            target_arch = "arm",
            target_arch = "aarch64",
            target_arch = "riscv64",
            target_arch = "powerpc",
            target_arch = "powerpc64",
            target_arch = "s390x",
            target_arch = "loongarch64"
        )) {
            Some(0o4000)
        } else {
            None
        }
    } else if cfg!(any(
        target_os = "macos",
        target_os = "ios",
        target_os = "freebsd",
        target_os = "netbsd",
        target_os = "openbsd",
        target_os = "dragonfly"
    )) {
        Some(0x0004)
    } else {
        None
    }
}

/// The named semaphore of cargo's jobserver on Windows, through kernel32
/// (which every Windows program links).
#[cfg(windows)]
mod windows {
    use std::ffi::c_void;

    const SYNCHRONIZE: u32 = 0x0010_0000;
    const SEMAPHORE_MODIFY_STATE: u32 = 0x0002;
    const WAIT_OBJECT_0: u32 = 0;

    #[link(name = "kernel32")]
    extern "system" {
        fn OpenSemaphoreA(desired_access: u32, inherit_handle: i32, name: *const u8) -> *mut c_void;
        fn WaitForSingleObject(handle: *mut c_void, milliseconds: u32) -> u32;
        fn ReleaseSemaphore(handle: *mut c_void, release_count: i32, previous_count: *mut i32) -> i32;
        fn CloseHandle(handle: *mut c_void) -> i32;
    }

    pub struct Semaphore(*mut c_void);

    impl Semaphore {
        pub fn open(name: &str) -> Option<Semaphore> {
            let name = std::ffi::CString::new(name).ok()?;
            // SAFETY: a NUL-terminated name; the handle is checked.
            let handle = unsafe { OpenSemaphoreA(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, 0, name.as_ptr().cast()) };
            if handle.is_null() {
                None
            } else {
                Some(Semaphore(handle))
            }
        }
        pub fn try_acquire(&self) -> bool {
            // SAFETY: a handle this value owns; a zero timeout only polls.
            unsafe { WaitForSingleObject(self.0, 0) == WAIT_OBJECT_0 }
        }
        pub fn release(&self) {
            // SAFETY: gives back one count this process took.
            unsafe {
                ReleaseSemaphore(self.0, 1, std::ptr::null_mut());
            }
        }
    }

    impl Drop for Semaphore {
        fn drop(&mut self) {
            // SAFETY: the handle is this value's own.
            unsafe {
                CloseHandle(self.0);
            }
        }
    }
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

/// One translation unit to compile: a source, or a unity file, the object
/// it makes, and the part of its cache key that says whether its inputs
/// changed.
struct Unit {
    file: PathBuf,
    object: PathBuf,
    key: String,
}

fn single_units(obj_dir: &Path, root: &Path, sources: &[PathBuf], extension: &str) -> Vec<Unit> {
    let mut units = Vec::new();
    for src in sources {
        units.push(Unit {
            file: src.clone(),
            object: object_path(obj_dir, root, src, extension),
            key: format!("{:?}", stamp(src)),
        });
    }
    units
}

/// Standard headers that only one or two sources of the core include and
/// that cost the unit holding them noticeably more than the headers every
/// unit includes anyway, in the units of `source_cost` (g++ 12, C++20, on
/// top of <string>: <atomic> 0.08 s, <mutex> with <chrono> 0.20 s; the
/// whole core is about 35,000 units a second).
const HEAVY_HEADERS: &[(&str, u64)] = &[("atomic", 2_800), ("mutex", 6_900)];

/// What the core's sources cost, measured: a source's size predicts its
/// cost poorly (0.04 to 0.7 M instructions per KB, as templates and inline
/// code weigh more in some files than in others), and a clean build waits
/// for the largest unit. With these the two units of `-j 2` came within
/// 1.4% of each other (10.9 and 10.7 G instructions) where sizes alone put
/// them 9% apart (11.5 and 10.5); split along `UNIT_ORDER`, they are 9.70
/// and 9.62 G. Regenerate after large changes to the
/// core (bench/unit_costs.py prints this table); a source not listed is
/// estimated by `estimated_cost`.
// Millions of instructions each source adds to a unit (bench/unit_costs.py;
// g++ 12.2.0, the whole core as one unit: 18140).
const MEASURED_COSTS: &[(&str, u64)] = &[
    ("codegen/src/host/bridge.cpp", 26),
    ("codegen/src/host/expand.cpp", 219),
    ("codegen/src/host/wire.cpp", 638),
    ("codegen/src/lib.cpp", 220),
    ("codegen/src/route/args.cpp", 302),
    ("codegen/src/route/method.cpp", 226),
    ("codegen/src/route/route.cpp", 493),
    ("codegen/src/scope.cpp", 153),
    ("platform/base/sync.cpp", 445),
    ("platform/base/utf8.cpp", 6),
    ("platform/base/vec.cpp", 15),
    ("platform/log/env_logger.cpp", 179),
    ("platform/log/log.cpp", 60),
    ("platform/quote/quote.cpp", 265),
    ("platform/regex/char_class.cpp", 220),
    ("platform/regex/compile.cpp", 722),
    ("platform/regex/parse.cpp", 1493),
    ("platform/regex/regex.cpp", 195),
    ("platform/regex/translate.cpp", 525),
    ("platform/regex/unicode.cpp", 195),
    ("platform/regex/unicode_tables.cpp", 321),
    ("platform/syntax/ast.cpp", 77),
    ("platform/syntax/attr.cpp", 369),
    ("platform/syntax/cursor.cpp", 113),
    ("platform/syntax/deep.cpp", 87),
    ("platform/syntax/expr.cpp", 1231),
    ("platform/syntax/expr_control.cpp", 291),
    ("platform/syntax/generics.cpp", 149),
    ("platform/syntax/item.cpp", 1378),
    ("platform/syntax/keywords.cpp", 43),
    ("platform/syntax/pat.cpp", 371),
    ("platform/syntax/path.cpp", 384),
    ("platform/syntax/print.cpp", 327),
    ("platform/syntax/stmt.cpp", 208),
    ("platform/syntax/type.cpp", 470),
    ("platform/tokens/error.cpp", 163),
    ("platform/tokens/lexer.cpp", 742),
    ("platform/tokens/literal.cpp", 90),
    ("platform/tokens/literal_scan.cpp", 262),
    ("platform/tokens/token.cpp", 259),
    ("platform/tokens/unicode.cpp", 236),
    ("platform/tokens/unicode_tables.cpp", 283),
    ("router/src/name_storage.cpp", 143),
    ("router/src/resource.cpp", 414),
];

/// What compiling a source costs, in the planner's units (about a byte of
/// code each, 0.1 M instructions): the measured figure where there is one,
/// else the estimate from its text.
fn source_cost(src: &Path) -> u64 {
    let path = src.to_string_lossy().replace('\\', "/");
    for &(name, millions) in MEASURED_COSTS {
        if path.ends_with(name) && path[..path.len() - name.len()].ends_with('/') {
            return millions * 10;
        }
    }
    estimated_cost(src)
}

/// The estimate of a source's cost: the bytes of its lines that are neither
/// blank nor comments (lines that are string literals count for 1/16;
/// generated tables, plain constant data, count for 1/64 on top of that),
/// and the heavy headers it includes.
fn estimated_cost(src: &Path) -> u64 {
    let text = fs::read_to_string(src).unwrap_or_default();
    let mut bytes = 0u64;
    for line in text.lines() {
        let line = line.trim();
        if line.is_empty() || line.starts_with("//") {
            continue;
        }
        bytes += if line.starts_with('"') { line.len() as u64 / 16 } else { line.len() as u64 };
        if let Some(name) = line.strip_prefix("#include <").and_then(|rest| rest.strip_suffix('>')) {
            for &(heavy, cost) in HEAVY_HEADERS {
                if heavy == name {
                    bytes += cost;
                }
            }
        }
    }
    let name = src.file_name().map(|n| n.to_string_lossy().into_owned()).unwrap_or_default();
    if name.contains("tables") {
        bytes /= 64;
    }
    bytes
}

/// The order in which neighbouring sources share the most: each layer of
/// the core after the ones it includes, and the host's encoding of tokens
/// (which needs no syntax) before the syntax. A unity unit takes a run of
/// neighbours in this order, so that the headers and templates of a layer
/// are compiled in as few units as possible: a split of the core for -j 2
/// along this order compiles 3% fewer instructions than one that balances
/// sources freely (19.3 G against 20.0 G in all, 9.7 G against 10.0 G for
/// the larger unit). Sources under none of these come last.
const UNIT_ORDER: &[&str] = &[
    "platform/base/",
    "platform/log/",
    "platform/tokens/",
    "platform/regex/",
    "router/src/",
    "codegen/src/host/wire.cpp",
    "platform/syntax/",
    "platform/quote/",
    "codegen/src/",
];

/// Where `src` stands in `UNIT_ORDER`, and its path below `root` (with
/// forward slashes), to sort by.
fn unit_order_key(root: &Path, src: &Path) -> (usize, String) {
    let relative = src.strip_prefix(root).unwrap_or(src).to_string_lossy().replace('\\', "/");
    let rank = UNIT_ORDER.iter().position(|prefix| relative.starts_with(prefix)).unwrap_or(UNIT_ORDER.len());
    (rank, relative)
}

/// Splits `costs`, in order, into `parts` runs of consecutive items (none
/// empty, so no more runs than items) whose largest total is as small as it
/// can be, and gives the index where each run after the first starts.
pub fn balanced_runs(costs: &[u64], parts: usize) -> Vec<usize> {
    let n = costs.len();
    let parts = parts.clamp(1, n.max(1));
    let mut prefix = vec![0u64; n + 1];
    for i in 0..n {
        prefix[i + 1] = prefix[i] + costs[i];
    }
    // best[k][i]: the smallest largest total of the first i items in k + 1
    // runs; cut[k][i]: where the last of those runs starts.
    let mut best = vec![vec![u64::MAX; n + 1]; parts];
    let mut cut = vec![vec![0usize; n + 1]; parts];
    for i in 1..=n {
        best[0][i] = prefix[i];
    }
    for k in 1..parts {
        for i in (k + 1)..=n {
            for start in k..i {
                let largest = best[k - 1][start].max(prefix[i] - prefix[start]);
                if largest < best[k][i] {
                    best[k][i] = largest;
                    cut[k][i] = start;
                }
            }
        }
    }
    let mut starts = Vec::new();
    let mut end = n;
    for k in (1..parts).rev() {
        end = cut[k][end];
        starts.push(end);
    }
    starts.reverse();
    starts
}

/// Splits the sources into `jobs` unity files of about equal estimated cost,
/// each a run of neighbours in `UNIT_ORDER`, and writes them into
/// `obj_dir`, leaving unchanged ones untouched. The units come back largest
/// first, the order to start them in.
fn unity_units(
    obj_dir: &Path,
    root: &Path,
    sources: &[PathBuf],
    jobs: usize,
    extension: &str,
) -> Result<Vec<Unit>, String> {
    let mut ordered: Vec<((usize, String), usize)> = Vec::new();
    for (i, src) in sources.iter().enumerate() {
        ordered.push((unit_order_key(root, src), i));
    }
    sort_small(&mut ordered);
    let mut costs = Vec::new();
    for &(_, i) in &ordered {
        costs.push(source_cost(&sources[i]));
    }
    let mut bounds = vec![0];
    bounds.extend(balanced_runs(&costs, jobs));
    bounds.push(ordered.len());
    // Per group: estimated cost, member indices.
    let mut groups: Vec<(u64, Vec<usize>)> = Vec::new();
    for run in bounds.windows(2) {
        let cost = costs[run[0]..run[1]].iter().sum();
        groups.push((cost, ordered[run[0]..run[1]].iter().map(|&(_, i)| i).collect()));
    }
    let mut order: Vec<(u64, usize)> = Vec::new();
    for (g, group) in groups.iter().enumerate() {
        order.push((group.0, g));
    }
    sort_small(&mut order);
    let mut units = Vec::new();
    for &(_, g) in order.iter().rev() {
        let members = &groups[g].1;
        if members.is_empty() {
            continue;
        }
        let mut text = String::from("// Generated by build.rs: one translation unit of the core.\n");
        let mut key = String::new();
        for &i in members.iter() {
            // Forward slashes: a backslash in an include name is not
            // portable.
            let name = sources[i].display().to_string().replace('\\', "/");
            text.push_str(&format!("#include \"{}\"\n", name));
            key.push_str(&format!("{}={:?};", name, stamp(&sources[i])));
        }
        let file = obj_dir.join(format!("unity_{}.cpp", g));
        if fs::read_to_string(&file).ok().as_deref() != Some(text.as_str()) {
            fs::write(&file, &text).map_err(|e| format!("error: cannot write {}: {}", file.display(), e))?;
        }
        let object = object_path(obj_dir, obj_dir, &file, extension);
        units.push(Unit { file, object, key });
    }
    Ok(units)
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
fn object_path(obj_dir: &Path, base: &Path, src: &Path, extension: &str) -> PathBuf {
    let rel = src.strip_prefix(base).unwrap_or(src);
    let name: String = rel
        .to_string_lossy()
        .chars()
        .map(|c| if c.is_ascii_alphanumeric() || c == '.' || c == '_' || c == '-' { c } else { '_' })
        .collect();
    obj_dir.join(format!("{}.{}", name, extension))
}

/// Modification time (ns) and size of a file, the part of a cache key that
/// says whether it changed; (0, 0) when it cannot be read.
fn stamp(path: &Path) -> (u128, u64) {
    let meta = match fs::metadata(path) {
        Ok(meta) => meta,
        Err(_) => return (0, 0),
    };
    let nanos = meta.modified().ok().and_then(|m| m.duration_since(UNIX_EPOCH).ok()).map(|d| d.as_nanos()).unwrap_or(0);
    (nanos, meta.len())
}
