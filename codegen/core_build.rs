//! How the workspace's C++ libraries are built: the macro crate's core
//! (`codegen/build.rs`), the stand-in framework's matcher, the tools and the
//! crate's test hooks, whose build scripts include this file as a module.
//!
//! The `cc` crate finds the C++ compiler and writes its command lines, as
//! it does for the ecosystem's C and C++ crates on every platform: MSVC
//! without a Developer Prompt, `CXX`, `CXXFLAGS`, `AR` and `CXXSTDLIB` with
//! their target forms (`CXX_x86_64-unknown-linux-gnu`, `HOST_CXX`, ...),
//! compiler wrappers (`CXX="sccache g++"`, or `RUSTC_WRAPPER=sccache` for
//! the default compiler), the archiver. The `jobserver` crate gives the
//! tokens of cargo's jobserver, one per compiler (`compile_units`). What is
//! ours:
//!
//! - which sources each library holds, grouped into unity units
//!   (`Library::units`);
//! - the optimisation level measured for each compiler family
//!   (`family_flags`), and no debug info unless `CXXFLAGS` asks for it;
//! - the C++ runtime, chosen from the compiler rather than from the target
//!   (`cxx_runtime`);
//! - a compiler found when the default one is missing, and a message that
//!   says how to get one when none is (`find_compiler`);
//! - running the units' compilers at once, on the jobserver's tokens (cc's
//!   `parallel` feature would, in a way measured at `compile_units`).
//!
//! Also read: `OPT_LEVEL` (0 and 1: the level the expansion is measured at;
//! 2 and 3: `-O2`; s and z: `-Os`) and `VELMOR_UNITY` (`0` compiles file by
//! file).
#![allow(dead_code)]

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

/// The passes of g++'s -Og beyond -O0 that the expansion does not need:
/// with inlining left on and these off, a unit of the core compiles in 9%
/// fewer instructions (10.45 against 9.47 G, callgrind) and 11% less time,
/// and expanding 150 handlers takes 5% more instructions than with all of
/// -Og (108 against 103 M). Given only to GCC (other compilers reject
/// them), and only when `CXXFLAGS` sets no level of its own.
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
/// expansion some 27 us per handler, so Clang (and clang-cl) get -O0
/// (`CXXFLAGS=-O1` or an optimised build-override profile choose the other).
pub const CLANG_EXPANSION_LEVEL: &str = "0";

/// MSVC has no -Og either, and /Od does not inline, which is what the
/// expansion's speed depends on most (7 to 12 times, measured with g++ and
/// clang); /O1 is its cheaper optimising level. Not measured here (no MSVC
/// on the build machines).
pub const MSVC_EXPANSION_LEVEL: &str = "1";

/// Sources of the core the macros never call: building a definition that
/// matches paths, with the regex engine's program, and searching with it
/// (the router's work at run time; the macros only check their patterns),
/// the source maps of the tools and tests, and the C++ host the tests and
/// benchmarks expand through.
/// Left out of the macro library (and of the package), they cost nothing to
/// a user's build; the stand-in framework, the tools and the tests compile
/// them. A call to one of them from the macros fails the link of the macro
/// library.
pub const MACRO_UNUSED_SOURCES: &[&str] = &[
    "platform/regex/regex.cpp",
    "platform/regex/compile.cpp",
    "platform/regex/pike.cpp",
    "platform/regex/search.cpp",
    "router/src/resource_build.cpp",
    "router/src/name_storage.cpp",
    "router/src/resource_match.cpp",
    "platform/tokens/source_map.cpp",
    "codegen/src/host/local_host.cpp",
];

/// The macro crate's core in two unity units: every source of a unit is
/// included into one translation unit, so the standard headers and the
/// shared templates are compiled once per unit instead of once per file.
/// They pay: compiled file by file (`VELMOR_UNITY=0`), a clean build of the
/// crate takes 12.7 s of CPU instead of 4.7 s, and 6.7 s instead of 2.7 s
/// at `-j 2` (bench/clean_build.sh).
///
/// The plan is fixed, whatever the job count, so that every machine builds
/// the same archive and the same macro library (and a build cache such as
/// sccache, or a remote one keyed by inputs, finds it). Two units, because
/// a clean build of a proc macro runs beside little else at `-j 2` and is
/// bound by its larger unit there, and because each unit more costs every
/// build the headers again (about 1.2 G instructions of g++, 6% of the
/// core). What a plan fixed at two costs where more cores would take more
/// units: at `-j 8` the crate alone builds in 2.7 s instead of the 1.1 s of
/// eight units, while in an application with the usual dependencies
/// (bench/app_build.py: serde, tokio, tracing, 200 handlers) the macros add
/// nothing to the wall-clock time at `-j 8` either way and 11% less CPU
/// time with two units. Each unit is a run of layers in the order they
/// include each other (the host bridge, the tokens' encoding on the wire
/// and the templates need no syntax), split where the two cost most nearly
/// the same: 8.83 and 8.87 G instructions (g++ 12, bench/core_compile.py).
pub const CORE_UNITS: &[&[&str]] = &[
    &[
        "platform/base/",
        "platform/log/",
        "platform/tokens/",
        "platform/regex/",
        "router/src/",
        "codegen/src/host/",
        "platform/quote/",
        // Last: on Windows it includes <windows.h>, whose macros no other
        // source of the unit should see.
        "platform/base/sync.cpp",
    ],
    &["platform/syntax/", "codegen/src/"],
];

/// One static library to build.
pub struct Library<'a> {
    /// The library's name: `lib<name>.a` (`<name>.lib` with MSVC).
    pub name: &'a str,
    /// The root of the sources: the include directory, and what every path
    /// here is relative to.
    pub root: &'a Path,
    /// The unity units, in the order they are started (the costliest first):
    /// each a list of directories (ending in `/`, their `.cpp` files at any
    /// depth) and files. A source named by several units goes to the first.
    pub units: &'a [&'a [&'a str]],
    /// Sources of those directories that stay out.
    pub excluded: &'a [&'a str],
    /// Directories outside the units whose headers the sources include:
    /// changes there rebuild the library too.
    pub header_dirs: &'a [&'a str],
    /// Cargo's `OPT_LEVEL` to build at; `None`: the profile's.
    pub opt_level: Option<&'a str>,
    /// Whether the crate links the library (`cargo:rustc-link-lib`), or only
    /// code that names it in a `#[link]` attribute does.
    pub link: bool,
}

/// The compiler families, which differ in their flags.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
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
    /// Whether the command line is MSVC's.
    pub fn msvc_style(self) -> bool {
        matches!(self, Family::Msvc | Family::ClangCl)
    }
}

/// The family of a compiler, from what `cc` tells of its command line
/// (`msvc_like`: `cl`, `clang-cl`, or clang with `--driver-mode=cl`), the
/// program's path and what it printed for `--version` (nothing for `cl`,
/// which does not take it). `cc` cannot tell GCC from Clang behind `c++`
/// (macOS's `c++` and `g++` are Clang), so the version text decides.
pub fn detect_family(msvc_like: bool, program: &Path, version_text: &str) -> Family {
    if msvc_like {
        if program_stem(program) == "cl" {
            Family::Msvc
        } else {
            Family::ClangCl
        }
    } else if version_text.contains("Free Software Foundation") {
        Family::Gcc
    } else {
        Family::Clang
    }
}

/// A program's file name without directory and `.exe`, lower case (either
/// slash separates directories, whatever the host).
fn program_stem(program: &Path) -> String {
    let text = program.to_string_lossy();
    let start = text.rfind(|c| c == '/' || c == '\\').map_or(0, |i| i + 1);
    let name = text[start..].to_ascii_lowercase();
    match name.strip_suffix(".exe") {
        Some(stem) => stem.to_string(),
        None => name,
    }
}

/// What the optimisation level comes to, from cargo's `OPT_LEVEL`.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum Level {
    /// 0 and 1, every default profile of a proc macro: the level measured
    /// for the expansion, per family.
    Expansion,
    /// 2 and 3.
    Speed,
    /// s and z.
    Size,
}

pub fn level_of(opt_level: &str) -> Level {
    match opt_level {
        "2" | "3" => Level::Speed,
        "s" | "z" => Level::Size,
        _ => Level::Expansion,
    }
}

/// The level to hand `cc` (which writes it as `-O<level>`, or `/O1` and
/// `/O2` for MSVC, nothing for MSVC's 0) and the flags that follow it:
///
/// - the language level, C++20 (nothing else need be defined: the parser's
///   nesting limit is counted, the same in every build,
///   platform/syntax/cursor.hpp);
/// - MSVC and clang-cl: exceptions (`/EHsc`: fatal errors are C++
///   exceptions, caught in the bridge), sources read as UTF-8, and
///   `__cplusplus` set to the real level; `cc` gives the C runtime Rust
///   links (`/MD`, or `/MT` with `crt-static`);
/// - elsewhere, hidden visibility where it means something (not on
///   Windows; the macro library is a shared object);
/// - GCC at the expansion level: `GCC_SPARE_PASSES`, unless `CXXFLAGS`
///   sets a level (`user_level`);
/// - `-stdlib=libc++` when the runtime chosen is libc++ and the compiler is
///   a Clang not told so by `CXXFLAGS` (`libcxx`).
///
/// No warning flags: neither g++ nor clang warns about the core at these
/// levels, and cargo shows no build-script output of a dependency from a
/// registry.
pub fn family_flags(
    family: Family,
    level: Level,
    windows: bool,
    user_level: bool,
    libcxx: bool,
) -> (&'static str, Vec<&'static str>) {
    let mut flags = Vec::new();
    let opt = match (level, family) {
        (Level::Speed, _) => "2",
        (Level::Size, _) => "s",
        (Level::Expansion, Family::Gcc) => "g",
        (Level::Expansion, Family::Clang | Family::ClangCl) => CLANG_EXPANSION_LEVEL,
        (Level::Expansion, Family::Msvc) => MSVC_EXPANSION_LEVEL,
    };
    if family.msvc_style() {
        flags.extend_from_slice(&["-std:c++20", "-EHsc", "-utf-8", "-Zc:__cplusplus"]);
    } else {
        flags.push("-std=c++20");
        if !windows {
            flags.push("-fvisibility=hidden");
        }
        if family == Family::Gcc && level == Level::Expansion && !user_level {
            flags.extend_from_slice(GCC_SPARE_PASSES);
        }
        if family == Family::Clang && libcxx {
            flags.push("-stdlib=libc++");
        }
    }
    (opt, flags)
}

/// The C++ runtime to link: `CXXSTDLIB` when set (empty: none); otherwise
/// the one the compiler's objects need: GCC's is libstdc++ on every target
/// (Homebrew's g++ on macOS too), MSVC's comes with its C runtime, and
/// Clang's is what `-stdlib=` in `CXXFLAGS` says, else the platform's
/// (libc++ on Apple and the BSDs, libstdc++ elsewhere).
pub fn cxx_runtime(family: Family, target: &str, cxxstdlib: Option<&str>, cxxflags: &str) -> Option<String> {
    let lib = match cxxstdlib {
        Some(name) => name.trim(),
        None => match family {
            Family::Msvc | Family::ClangCl => "",
            Family::Gcc => "stdc++",
            Family::Clang if cxxflags.split_whitespace().any(|f| f == "-stdlib=libc++") => "c++",
            Family::Clang if cxxflags.split_whitespace().any(|f| f == "-stdlib=libstdc++") => "stdc++",
            Family::Clang if target.contains("android") => "c++_shared",
            Family::Clang if target.contains("msvc") => "",
            Family::Clang if uses_libcxx(target) => "c++",
            Family::Clang => "stdc++",
        },
    };
    if lib.is_empty() {
        None
    } else {
        Some(lib.to_string())
    }
}

/// Whether the target's own C++ runtime is libc++ (Apple, the BSDs).
fn uses_libcxx(target: &str) -> bool {
    ["apple", "freebsd", "openbsd", "netbsd", "dragonfly"].iter().any(|os| target.contains(os))
}

/// Whether `CXXFLAGS` sets an optimisation level (`-O2`, `/O1`, ...).
pub fn sets_level(cxxflags: &str) -> bool {
    cxxflags.split_whitespace().any(|f| f.starts_with("-O") || f.starts_with("/O"))
}

/// The names under which `var` is looked up for `target`, in order, as
/// `cc` looks them up: the first one set wins.
pub fn var_names(var: &str, target: &str, host: &str) -> Vec<String> {
    let kind = if target == host { "HOST" } else { "TARGET" };
    vec![
        format!("{}_{}", var, target),
        format!("{}_{}", var, target.replace('-', "_")),
        format!("{}_{}", kind, var),
        var.to_string(),
    ]
}

/// The value of `var` for the target being built; records its names for
/// `cargo:rerun-if-env-changed`.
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

/// The sources of each unit, relative to the root: every `.cpp` below a
/// unit's directories and its files that exist, less `excluded`, in the
/// order of the unit's members (a layer after the ones it includes), then
/// by path. A source goes to the unit that names the file itself, else to
/// the first that names a directory holding it. `sources` are all the
/// sources below the units' directories; units left empty are dropped.
pub fn plan(units: &[&[&str]], sources: &[String], excluded: &[&str]) -> Vec<Vec<String>> {
    let mut planned: Vec<Vec<(usize, String)>> = vec![Vec::new(); units.len()];
    for source in sources {
        if excluded.contains(&source.as_str()) {
            continue;
        }
        // A unit naming the file itself wins over one naming its directory.
        let mut best: Option<(bool, usize, usize)> = None;
        for (unit, members) in units.iter().enumerate() {
            for (rank, member) in members.iter().enumerate() {
                let exact = source == member;
                if exact || (member.ends_with('/') && source.starts_with(member)) {
                    if best.map_or(true, |(was_exact, _, _)| exact && !was_exact) {
                        best = Some((exact, unit, rank));
                    }
                }
            }
        }
        if let Some((_, unit, rank)) = best {
            planned[unit].push((rank, source.clone()));
        }
    }
    let mut out = Vec::new();
    for mut unit in planned {
        if !unit.is_empty() {
            unit.sort();
            out.push(unit.into_iter().map(|(_, source)| source).collect());
        }
    }
    out
}

/// What to do when no C++ compiler is found, for the platform at hand.
pub fn how_to_get_a_compiler(target: &str) -> &'static str {
    if target.contains("msvc") {
        "install Visual Studio or its Build Tools with the \"Desktop development with C++\" workload \
         (no Developer Prompt is needed), or set CXX to the compiler to use"
    } else if target.contains("windows") {
        "put MinGW-w64's g++ on PATH, or set CXX to the compiler to use"
    } else if target.contains("apple") {
        "install the Command Line Tools (`xcode-select --install`) or Xcode, or set CXX to the compiler to use"
    } else if target.contains("linux") {
        "install g++ or clang (Debian and Ubuntu: `apt install g++`; Fedora: `dnf install gcc-c++`; \
         Alpine: `apk add g++`; Arch: `pacman -S gcc`), or set CXX to the compiler to use"
    } else {
        "install clang++ or g++, or set CXX to the compiler to use"
    }
}

/// Whether `program` can be found on `PATH` (with `.exe` on Windows).
fn on_path(program: &str) -> bool {
    let name = if cfg!(windows) && !program.ends_with(".exe") { format!("{}.exe", program) } else { program.into() };
    env::var_os("PATH").map_or(false, |path| env::split_paths(&path).any(|dir| dir.join(&name).is_file()))
}

/// The compiler to give `cc` in place of its default, when no `CXX` names
/// one: the default (`c++`, as `cc` takes it) when it is on PATH, else
/// `g++` or `clang++` (slim images have `gcc` and no `c++`). `Err` with the
/// message to print when there is none. MSVC targets are left to `cc`,
/// which finds Visual Studio itself.
fn find_compiler(target: &str, host: &str, cxx_set: bool) -> Result<Option<&'static str>, String> {
    if cxx_set || target.contains("msvc") {
        return Ok(None);
    }
    let default = if host.contains("windows") && target.contains("windows") { "g++" } else { "c++" };
    if on_path(default) {
        return Ok(None);
    }
    for other in ["g++", "clang++"] {
        if on_path(other) {
            return Ok(Some(other));
        }
    }
    Err(format!(
        "error: velmor_web_codegen compiles its core, C++20, and found no C++ compiler \
         (`{}`, `g++` and `clang++` are not on PATH).\n  To get one, {}.",
        default,
        how_to_get_a_compiler(target)
    ))
}

/// Builds `library` into `$OUT_DIR` and returns the `cargo:` lines that
/// link it and watch its inputs, for the caller to print. On failure,
/// returns the message to print (the compiler's own output is already
/// printed, as warnings).
pub fn build(library: &Library) -> Result<Vec<String>, String> {
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").ok_or("error: OUT_DIR is not set")?);
    let target = env::var("TARGET").unwrap_or_default();
    let host = env::var("HOST").unwrap_or_else(|_| target.clone());
    let root = library.root;
    let mut directives = Vec::new();

    // The sources, and what rebuilds the library when it changes.
    let mut dirs: Vec<&str> = Vec::new();
    for unit in library.units {
        for member in unit.iter() {
            let dir = member.strip_suffix('/').unwrap_or(member);
            if !dirs.contains(&dir) {
                dirs.push(dir);
            }
        }
    }
    let mut sources = Vec::new();
    for dir in &dirs {
        if root.join(dir).is_file() {
            sources.push(dir.to_string());
        } else {
            walk(root, dir, &mut sources)?;
        }
    }
    sources.sort();
    sources.dedup();
    for dir in dirs.iter().chain(library.header_dirs) {
        directives.push(format!("cargo:rerun-if-changed={}", root.join(dir).display()));
    }
    let mut watched = Vec::new();
    let cxx = tool_var("CXX", &mut watched);
    let cxxflags = tool_var("CXXFLAGS", &mut watched).unwrap_or_default();
    let cxxstdlib = tool_var("CXXSTDLIB", &mut watched);
    tool_var("AR", &mut watched);
    watched.push("VELMOR_UNITY".to_string());
    for name in &watched {
        directives.push(format!("cargo:rerun-if-env-changed={}", name));
    }

    let mut build = cc::Build::new();
    build.cpp(true).include(root).warnings(false).extra_warnings(false).debug(false).cargo_metadata(false);
    if let Some(compiler) = find_compiler(&target, &host, cxx.as_deref().map_or(false, |c| !c.trim().is_empty()))? {
        build.compiler(compiler);
    }
    let tool = build.try_get_compiler().map_err(|e| format!("error: {}", e))?;
    let named = cxx.clone().unwrap_or_else(|| tool.path().display().to_string());
    let version = if tool.is_like_msvc() {
        String::new()
    } else {
        let probe = Command::new(tool.path()).arg("--version").stdin(Stdio::null()).output().map_err(|e| {
            format!(
                "error: cannot run the C++ compiler `{}` that velmor_web_codegen compiles its core with: {}\n  \
                 To get one, {}.",
                named,
                e,
                how_to_get_a_compiler(&target)
            )
        })?;
        String::from_utf8_lossy(&probe.stdout).into_owned()
    };
    let family = detect_family(tool.is_like_msvc(), tool.path(), &version);
    let runtime = cxx_runtime(family, &target, cxxstdlib.as_deref(), &cxxflags);
    let libcxx = runtime.as_deref() == Some("c++") && !cxxflags.contains("-stdlib=");
    let level = level_of(&library.opt_level.map_or_else(|| env::var("OPT_LEVEL").unwrap_or_default(), String::from));
    let (opt, flags) = family_flags(family, level, target.contains("windows"), sets_level(&cxxflags), libcxx);
    build.opt_level_str(opt);
    for flag in flags {
        build.flag(flag);
    }

    // The units, written into OUT_DIR: each includes its sources by their
    // path below the root, so that nothing in the objects depends on where
    // the target directory is.
    let units_dir = out_dir.join(format!("{}-units", library.name));
    fs::create_dir_all(&units_dir).map_err(|e| format!("error: cannot create {}: {}", units_dir.display(), e))?;
    let planned = plan(library.units, &sources, library.excluded);
    let unity = env::var("VELMOR_UNITY").map_or(true, |v| v != "0");
    let mut units: Vec<(String, Vec<String>)> = Vec::new();
    for (i, members) in planned.into_iter().enumerate() {
        if unity {
            units.push((format!("{}_{}", library.name, i + 1), members));
        } else {
            for source in members {
                units.push((source.trim_end_matches(".cpp").replace('/', "_"), vec![source]));
            }
        }
    }
    let mut jobs = Vec::new();
    for (name, members) in &units {
        let mut text = String::from("// Generated by the build script: one translation unit.\n");
        for source in members {
            text.push_str(&format!("#include \"{}\"\n", source));
        }
        let file = units_dir.join(format!("{}.cpp", name));
        if fs::read_to_string(&file).ok().as_deref() != Some(text.as_str()) {
            fs::write(&file, &text).map_err(|e| format!("error: cannot write {}: {}", file.display(), e))?;
        }
        let object = file.with_extension(if family.msvc_style() { "obj" } else { "o" });
        jobs.push((file, object));
    }
    let compiler = build.try_get_compiler().map_err(|e| format!("error: {}", e))?;
    compile_units(&compiler, family, &jobs)?;
    // What is left to cc: the archive (ar, lib.exe, llvm-lib, as AR says).
    for (_, object) in &jobs {
        build.object(object);
    }
    build
        .try_compile(library.name)
        .map_err(|e| format!("error: archiving the C++ of `{}` failed: {}", library.name, e))?;

    directives.push(format!("cargo:rustc-link-search=native={}", out_dir.display()));
    if library.link {
        directives.push(format!("cargo:rustc-link-lib=static={}", library.name));
        if let Some(runtime) = runtime {
            directives.push(format!("cargo:rustc-link-lib=dylib={}", runtime));
        }
    }
    Ok(directives)
}

/// Compiles each (unit, object) with `compiler` (cc's command line, flags
/// included), as many at once as cargo's jobserver allows: the first at
/// once, on the token the script runs on, and the others as the jobserver's
/// helper thread gets tokens for them, or on the script's token again when
/// its compiler is done first. So `-j 1` compiles one after the other, and
/// the unit on the script's token never waits for the rest of the build.
///
/// cc's `parallel` feature compiles at once too, but gives its token back
/// first and waits for one per compiler: in an application's clean `-j 2`
/// build (bench/app_build.py) that left the core's units queued behind the
/// other crates' compilers, and the macros added 2.5 s to the build
/// against 1.0 s before cc. It also makes cargo build the jobserver crate
/// before cc and cc before this script: the script started 0.71 s into a
/// clean `-j 2` build of the crate that way, 0.47 s with cc and jobserver
/// built side by side as its own dependencies. The jobserver itself
/// (pipes, named pipes, Windows semaphores) stays the jobserver crate's,
/// which costs a clean build 0.65 s of CPU with the libc it needs (a crate
/// with an empty build script: 0.19 s alone, 0.83 s with cc, 1.48 s with cc
/// and jobserver, at `-j 2`): the price of keeping to cargo's `-j` on every
/// platform.
fn compile_units(compiler: &cc::Tool, family: Family, jobs: &[(PathBuf, PathBuf)]) -> Result<(), String> {
    use std::sync::{mpsc, Mutex};
    // SAFETY: called once per build script run, before anything else in
    // the process reads the jobserver's descriptors.
    let client = match unsafe { jobserver::Client::from_env() } {
        Some(client) => client,
        None => {
            let tokens = env::var("NUM_JOBS").ok().and_then(|n| n.parse().ok()).unwrap_or(2usize).max(1);
            // The script's own token is not in it, as with cargo's.
            jobserver::Client::new(tokens - 1).map_err(|e| format!("error: cannot make a jobserver: {}", e))?
        }
    };
    let pending = Mutex::new(jobs.iter());
    let next = || pending.lock().map(|mut jobs| jobs.next()).unwrap_or(None);
    let failures = Mutex::new(Vec::new());
    let compile = |(unit, object): &(PathBuf, PathBuf)| {
        if let Err(e) = run_compiler(compiler, family, unit, object) {
            failures.lock().map(|mut f| f.push(e)).ok();
        }
    };
    let (tokens, granted) = mpsc::channel();
    let helper = client
        .into_helper_thread(move |token| {
            let _ = tokens.send(token);
        })
        .map_err(|e| format!("error: cannot wait for job tokens: {}", e))?;
    for _ in 1..jobs.len() {
        helper.request_token();
    }
    std::thread::scope(|scope| {
        // Each token granted compiles one unit, if one is left, and goes
        // back to the jobserver when dropped.
        let extra = scope.spawn(move || {
            std::thread::scope(|workers| {
                for token in granted.iter().flatten() {
                    let Some(job) = next() else { break };
                    workers.spawn(move || {
                        compile(job);
                        drop(token);
                    });
                }
            })
        });
        while let Some(job) = next() {
            compile(job);
        }
        // No unit left: the helper stops (tokens it holds go back), which
        // ends the channel and with it the extra compilers' loop.
        drop(helper);
        let _ = extra.join();
    });
    let failures = failures.into_inner().unwrap_or_default();
    if failures.is_empty() {
        Ok(())
    } else {
        Err(failures.join("\n"))
    }
}

/// Runs the compiler on one unit. Its messages become warnings (which
/// cargo shows for a build of this workspace, and for a failed build of a
/// dependency); `cl` echoes the file's name, which is left out.
fn run_compiler(compiler: &cc::Tool, family: Family, unit: &Path, object: &Path) -> Result<(), String> {
    let mut command = compiler.to_command();
    if family.msvc_style() {
        let mut out = std::ffi::OsString::from("-Fo");
        out.push(object);
        command.arg(out);
    } else {
        command.arg("-o").arg(object);
    }
    command.arg("-c").arg(unit);
    if cfg!(target_os = "macos") {
        macos_host_env(&mut command);
    }
    // The command as cc logs its own (bench/core_compile.py reads it).
    println!("running: {:?}", command);
    let output = command
        .stdin(Stdio::null())
        .output()
        .map_err(|e| format!("error: cannot run the C++ compiler `{}`: {}", compiler.path().display(), e))?;
    let name = unit.file_name().map(|n| n.to_string_lossy().into_owned()).unwrap_or_default();
    let mut messages = String::from_utf8_lossy(&output.stdout).into_owned();
    messages.push_str(&String::from_utf8_lossy(&output.stderr));
    let mut lines = Vec::new();
    for line in messages.lines() {
        if !(family.msvc_style() && line.trim() == name) {
            println!("cargo:warning={}", line);
            lines.push(line);
        }
    }
    if output.status.success() {
        Ok(())
    } else {
        Err(format!("error: compiling {} failed ({}):\n{}", unit.display(), output.status, lines.join("\n")))
    }
}

/// What cc does to a compiler's environment on a Mac, which its object
/// compiles do and ours must too: a build for the Mac itself (a proc macro
/// always is) run inside an Xcode build for iOS has SDKROOT pointing at the
/// iOS SDK, where the Mac's system headers are not; it gets the Mac's SDK
/// instead (removing the variable would leave Xcode's compiler without
/// any), and iOS's deployment target goes.
fn macos_host_env(command: &mut Command) {
    if let Ok(sdkroot) = env::var("SDKROOT") {
        if !sdkroot.contains("MacOSX") {
            let sdk = Command::new("xcrun").args(["--show-sdk-path", "--sdk", "macosx"]).output();
            if let Ok(sdk) = sdk.as_ref().map(|out| String::from_utf8_lossy(&out.stdout).trim().to_string()) {
                if !sdk.is_empty() {
                    command.env("SDKROOT", sdk);
                }
            }
        }
    }
    command.env_remove("IPHONEOS_DEPLOYMENT_TARGET");
}

/// Prints the lines of a successful `build`, or the message of a failed one
/// and exits: the end of each build script.
pub fn finish(result: Result<Vec<String>, String>) {
    match result {
        Ok(lines) => {
            for line in lines {
                println!("{}", line);
            }
        }
        Err(message) => {
            eprintln!("{}", message);
            std::process::exit(1);
        }
    }
}

/// Collects the `.cpp` files below `root/dir` as paths relative to `root`
/// with forward slashes, skipping hidden entries. (Headers are watched
/// through their directories.)
fn walk(root: &Path, dir: &str, sources: &mut Vec<String>) -> Result<(), String> {
    let mut pending = vec![dir.to_string()];
    while let Some(dir) = pending.pop() {
        let entries = match fs::read_dir(root.join(&dir)) {
            Ok(entries) => entries,
            Err(e) if e.kind() == std::io::ErrorKind::NotFound => continue,
            Err(e) => return Err(format!("error: cannot read {}: {}", root.join(&dir).display(), e)),
        };
        for entry in entries {
            let entry = entry.map_err(|e| format!("error: cannot read {}: {}", root.join(&dir).display(), e))?;
            let name = entry.file_name().to_string_lossy().into_owned();
            if name.starts_with('.') {
                continue;
            }
            let path = format!("{}/{}", dir, name);
            if entry.path().is_dir() {
                pending.push(path);
            } else if name.ends_with(".cpp") {
                sources.push(path);
            }
        }
    }
    Ok(())
}
