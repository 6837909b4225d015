use std::path::{Path, PathBuf};

use crate::core_build::*;

const GCC_VERSION: &str = "g++ (Debian 12.2.0-14) 12.2.0\nCopyright (C) 2022 Free Software Foundation, Inc.\n";
const CLANG_VERSION: &str = "Debian clang version 14.0.6\nTarget: x86_64-pc-linux-gnu\n";
const APPLE_VERSION: &str = "Apple clang version 15.0.0 (clang-1500.1.0.2.5)\nTarget: arm64-apple-darwin23.2.0\n";

#[test]
fn the_family_comes_from_cc_for_msvc_drivers_and_from_the_version_text_for_the_others() {
    // (cc says MSVC-like, program, what `--version` printed, family)
    let cases: &[(bool, &str, &str, Family)] = &[
        (false, "g++", GCC_VERSION, Family::Gcc),
        (false, "c++", GCC_VERSION, Family::Gcc),
        (false, "x86_64-w64-mingw32-g++", GCC_VERSION, Family::Gcc),
        // `g++` and `c++` that are Clang, as on macOS.
        (false, "g++", APPLE_VERSION, Family::Clang),
        (false, "c++", CLANG_VERSION, Family::Clang),
        (false, "/usr/bin/clang++-14", CLANG_VERSION, Family::Clang),
        (true, "cl.exe", "", Family::Msvc),
        (true, "C:\\VS\\bin\\Hostx64\\x64\\CL.EXE", "", Family::Msvc),
        (true, "clang-cl", "", Family::ClangCl),
        // clang with --driver-mode=cl, which cc reports as MSVC-like.
        (true, "/opt/llvm/bin/clang", "", Family::ClangCl),
        // A compiler of another make gets the flags every GCC-style driver takes.
        (false, "icpx", "Intel(R) oneAPI DPC++/C++ Compiler 2024.0.0\n", Family::Clang),
    ];
    for &(msvc_like, program, version, family) in cases {
        assert_eq!(detect_family(msvc_like, Path::new(program), version), family, "{}", program);
    }
}

#[test]
fn every_family_gets_its_measured_level_and_its_own_flags() {
    use Family::*;
    use Level::*;
    let spare = GCC_SPARE_PASSES.join(" ");
    // (family, level, Windows, CXXFLAGS sets a level, libc++ asked, cc's level, flags)
    let cases: Vec<(Family, Level, bool, bool, bool, &str, String)> = vec![
        (Gcc, Expansion, false, false, false, "g", format!("-std=c++20 -fvisibility=hidden {}", spare)),
        (Gcc, Expansion, true, false, false, "g", format!("-std=c++20 {}", spare)),
        // CXXFLAGS=-O2: the spare passes would turn off what -O2 asks for.
        (Gcc, Expansion, false, true, false, "g", "-std=c++20 -fvisibility=hidden".into()),
        (Gcc, Speed, false, false, false, "2", "-std=c++20 -fvisibility=hidden".into()),
        (Gcc, Size, false, false, false, "s", "-std=c++20 -fvisibility=hidden".into()),
        (Clang, Expansion, false, false, false, "0", "-std=c++20 -fvisibility=hidden".into()),
        (Clang, Expansion, false, false, true, "0", "-std=c++20 -fvisibility=hidden -stdlib=libc++".into()),
        (Clang, Speed, false, false, false, "2", "-std=c++20 -fvisibility=hidden".into()),
        // GCC has no -stdlib.
        (Gcc, Expansion, false, true, true, "g", "-std=c++20 -fvisibility=hidden".into()),
        (Msvc, Expansion, true, false, false, "1", "-std:c++20 -EHsc -utf-8 -Zc:__cplusplus".into()),
        (Msvc, Speed, true, false, false, "2", "-std:c++20 -EHsc -utf-8 -Zc:__cplusplus".into()),
        (ClangCl, Expansion, true, false, false, "0", "-std:c++20 -EHsc -utf-8 -Zc:__cplusplus".into()),
    ];
    for (family, level, windows, user_level, libcxx, opt, flags) in cases {
        let got = family_flags(family, level, windows, user_level, libcxx);
        assert_eq!((got.0, got.1.join(" ")), (opt, flags), "{:?} {:?} windows={}", family, level, windows);
    }
    let levels: Vec<Level> = ["0", "1", "2", "3", "s", "z", ""].iter().map(|l| level_of(l)).collect();
    assert_eq!(levels, [Expansion, Expansion, Speed, Speed, Size, Size, Expansion]);
    assert!(sets_level("-g -O1") && sets_level("/O2") && !sets_level("-g -DOPT=1"));
}

#[test]
fn the_runtime_follows_the_compiler_then_the_target() {
    use Family::*;
    // (family, target, CXXSTDLIB, CXXFLAGS, runtime linked)
    let cases: &[(Family, &str, Option<&str>, &str, Option<&str>)] = &[
        (Gcc, "x86_64-unknown-linux-gnu", None, "", Some("stdc++")),
        // Homebrew's g++ on macOS: its objects need libstdc++.
        (Gcc, "aarch64-apple-darwin", None, "", Some("stdc++")),
        (Gcc, "x86_64-pc-windows-gnu", None, "", Some("stdc++")),
        (Clang, "aarch64-apple-darwin", None, "", Some("c++")),
        (Clang, "x86_64-unknown-freebsd", None, "", Some("c++")),
        (Clang, "x86_64-unknown-linux-gnu", None, "", Some("stdc++")),
        (Clang, "x86_64-unknown-linux-gnu", None, "-O1 -stdlib=libc++", Some("c++")),
        (Clang, "aarch64-apple-darwin", None, "-stdlib=libstdc++", Some("stdc++")),
        (Clang, "aarch64-linux-android", None, "", Some("c++_shared")),
        (Msvc, "x86_64-pc-windows-msvc", None, "", None),
        (ClangCl, "x86_64-pc-windows-msvc", None, "", None),
        // CXXSTDLIB wins; empty links none.
        (Clang, "x86_64-unknown-linux-gnu", Some("c++"), "", Some("c++")),
        (Gcc, "x86_64-unknown-linux-gnu", Some(""), "", None),
    ];
    for &(family, target, stdlib, flags, runtime) in cases {
        assert_eq!(
            cxx_runtime(family, target, stdlib, flags).as_deref(),
            runtime,
            "{:?} {} {:?}",
            family,
            target,
            stdlib
        );
    }
}

#[test]
fn variables_are_looked_up_by_target_then_kind_then_plain() {
    assert_eq!(
        var_names("CXX", "x86_64-unknown-linux-gnu", "x86_64-unknown-linux-gnu"),
        ["CXX_x86_64-unknown-linux-gnu", "CXX_x86_64_unknown_linux_gnu", "HOST_CXX", "CXX"]
    );
    assert_eq!(
        var_names("AR", "aarch64-unknown-linux-gnu", "x86_64-unknown-linux-gnu"),
        ["AR_aarch64-unknown-linux-gnu", "AR_aarch64_unknown_linux_gnu", "TARGET_AR", "AR"]
    );
}

#[test]
fn a_source_goes_to_the_unit_that_names_it_in_the_order_of_its_members() {
    let sources: Vec<String> = ["a/x.cpp", "a/y.cpp", "b/z.cpp", "b/w.cpp", "c/v.cpp", "d/u.cpp", "b/last.cpp"]
        .iter()
        .map(|s| s.to_string())
        .collect();
    // A unit that names the file wins over one that names its directory
    // (b/w.cpp, b/last.cpp), and the file comes in the order of its
    // member (a/y.cpp after b/'s sources, b/last.cpp last).
    let units: &[&[&str]] = &[&["b/", "a/y.cpp", "b/last.cpp"], &["a/", "b/w.cpp"], &["e/"]];
    assert_eq!(
        plan(units, &sources, &["a/x.cpp"]),
        [vec!["b/z.cpp", "a/y.cpp", "b/last.cpp"], vec!["b/w.cpp"]],
        "a/x.cpp is left out, c/ and d/ belong to no unit, and empty units are dropped"
    );
}

/// The repository's own sources: every source of the core is in one unit
/// of the macro library or among those the macros never call.
#[test]
fn every_source_of_the_core_is_in_one_unit() {
    let root = Path::new(env!("CARGO_MANIFEST_DIR")).join("../..");
    let mut sources = Vec::new();
    for dir in ["platform", "router/src", "codegen/src"] {
        collect(&root, dir, &mut sources);
    }
    sources.sort();
    let units = plan(CORE_UNITS, &sources, MACRO_UNUSED_SOURCES);
    assert_eq!(units.len(), CORE_UNITS.len(), "no unit is empty");
    let mut planned: Vec<String> = units.concat();
    planned.extend(MACRO_UNUSED_SOURCES.iter().map(|s| s.to_string()));
    planned.sort();
    assert_eq!(planned, sources);
    for unused in MACRO_UNUSED_SOURCES {
        assert!(root.join(unused).is_file(), "{} does not exist", unused);
    }
}

fn collect(root: &Path, dir: &str, out: &mut Vec<String>) {
    for entry in std::fs::read_dir(root.join(dir)).unwrap() {
        let entry = entry.unwrap();
        let name = format!("{}/{}", dir, entry.file_name().to_string_lossy());
        if entry.path().is_dir() {
            collect(root, &name, out);
        } else if name.ends_with(".cpp") {
            out.push(name);
        }
    }
}

fn on_path(program: &str) -> bool {
    std::env::var_os("PATH").map_or(false, |path| std::env::split_paths(&path).any(|d| d.join(program).is_file()))
}

fn scratch_dir(name: &str) -> PathBuf {
    let dir = std::env::temp_dir().join(format!("velmor-build-tests-{}-{}", name, std::process::id()));
    let _ = std::fs::remove_dir_all(&dir);
    std::fs::create_dir_all(&dir).unwrap();
    dir
}

/// A small library built through `build` with the machine's compiler: the
/// archive does not depend on the job count, a compiler behind a path with
/// a space builds it, and without any compiler the message says what to
/// install. One test, since it sets the process's environment.
#[cfg(unix)]
#[test]
fn a_library_builds_the_same_whatever_the_jobs_and_says_what_is_missing() {
    use std::fs;
    let dir = scratch_dir("build");
    let root = dir.join("src");
    fs::create_dir_all(root.join("lib")).unwrap();
    fs::write(root.join("lib/a.hpp"), "int a();\n").unwrap();
    fs::write(root.join("lib/a.cpp"), "#include \"lib/a.hpp\"\nint a() { return 1; }\n").unwrap();
    fs::write(root.join("lib/b.cpp"), "#include \"lib/a.hpp\"\nint b() { return a() + 1; }\n").unwrap();
    let target = "x86_64-unknown-linux-gnu";
    for (var, value) in [("TARGET", target), ("HOST", target), ("OPT_LEVEL", "0"), ("DEBUG", "true")] {
        std::env::set_var(var, value);
    }
    // The machine's default compiler, whatever the caller's.
    for var in ["CARGO_MAKEFLAGS", "CXX", "HOST_CXX", "CXXFLAGS", "HOST_CXXFLAGS", "CXXSTDLIB", "AR"] {
        std::env::remove_var(var);
    }
    let library = Library {
        name: "t",
        root: &root,
        units: &[&["lib/"]],
        excluded: &[],
        header_dirs: &[],
        opt_level: None,
        link: true,
    };
    let archive_with = |jobs: &str, out: &str| {
        let out_dir = dir.join(out);
        std::env::set_var("OUT_DIR", &out_dir);
        std::env::set_var("NUM_JOBS", jobs);
        let lines = build(&library).unwrap_or_else(|e| panic!("-j {}: {}", jobs, e));
        assert!(lines.contains(&"cargo:rustc-link-lib=static=t".to_string()), "{:?}", lines);
        fs::read(out_dir.join("libt.a")).unwrap()
    };
    let one = archive_with("1", "out1");
    assert_eq!(one, archive_with("4", "out4"), "the archive differs between -j 1 and -j 4");

    // CXX naming a compiler through a directory with a space.
    let compiler = String::from_utf8(
        std::process::Command::new("sh").args(["-c", "command -v c++ || command -v g++"]).output().unwrap().stdout,
    )
    .unwrap();
    let spaced = dir.join("tool chain");
    fs::create_dir_all(&spaced).unwrap();
    std::os::unix::fs::symlink(compiler.trim(), spaced.join("c++")).unwrap();
    std::env::set_var("CXX", spaced.join("c++"));
    assert_eq!(archive_with("2", "out-spaced"), one, "CXX through a path with a space");
    std::env::remove_var("CXX");

    // The MSVC dialect, through clang in cl mode: the flags of the MSVC
    // families are the ones clang-cl takes, and an MSVC target's archive is
    // `<name>.lib`. (The sources include no header: there is no MSVC
    // library on the build machines.)
    let clang_cl = ["clang-cl", "clang-cl-14"].into_iter().find(|c| on_path(c));
    if let (Some(clang_cl), Some(lib)) = (clang_cl, ["llvm-lib", "llvm-lib-14"].into_iter().find(|c| on_path(c))) {
        let msvc = "x86_64-pc-windows-msvc";
        std::env::set_var("TARGET", msvc);
        std::env::set_var("HOST", msvc);
        std::env::set_var("AR", lib);
        for cxx in [clang_cl.to_string(), format!("{} --driver-mode=cl", clang_cl.replace("-cl", ""))] {
            std::env::set_var("CXX", &cxx);
            let out_dir = dir.join("out-msvc");
            let _ = fs::remove_dir_all(&out_dir);
            std::env::set_var("OUT_DIR", &out_dir);
            build(&library).unwrap_or_else(|e| panic!("CXX={}: {}", cxx, e));
            assert!(out_dir.join("t.lib").is_file(), "CXX={}", cxx);
        }
        std::env::set_var("TARGET", target);
        std::env::set_var("HOST", target);
        std::env::remove_var("AR");
        std::env::remove_var("CXX");
    }

    // No `c++` on PATH, but a `g++`, as in slim images.
    let path = std::env::var_os("PATH");
    let only_gxx = dir.join("only-g++");
    fs::create_dir_all(&only_gxx).unwrap();
    for tool in ["g++", "ar", "as"] {
        let real = String::from_utf8(
            std::process::Command::new("sh").args(["-c", &format!("command -v {}", tool)]).output().unwrap().stdout,
        )
        .unwrap();
        std::os::unix::fs::symlink(real.trim(), only_gxx.join(tool)).unwrap();
    }
    std::env::set_var("PATH", &only_gxx);
    std::env::set_var("OUT_DIR", dir.join("out-g++"));
    let built = build(&library);
    std::env::set_var("PATH", path.clone().unwrap());
    built.unwrap_or_else(|e| panic!("with g++ and no c++: {}", e));

    // No compiler on PATH at all: one message, with what to install.
    std::env::set_var("PATH", dir.join("empty"));
    std::env::set_var("OUT_DIR", dir.join("out-none"));
    let message = build(&library).unwrap_err();
    std::env::set_var("PATH", path.unwrap());
    assert!(
        message.starts_with("error: velmor_web_codegen compiles its core, C++20, and found no C++ compiler"),
        "{}",
        message
    );
    assert!(message.contains("apt install g++") && message.contains("set CXX"), "{}", message);
    // A CXX that cannot be run.
    std::env::set_var("CXX", dir.join("no-such-compiler"));
    let message = build(&library).unwrap_err();
    std::env::remove_var("CXX");
    assert!(message.starts_with("error: cannot run the C++ compiler"), "{}", message);
    let _ = fs::remove_dir_all(&dir);
}

#[test]
fn how_to_get_a_compiler_fits_the_platform() {
    let cases = [
        ("x86_64-pc-windows-msvc", "Desktop development with C++"),
        ("x86_64-pc-windows-gnu", "MinGW-w64"),
        ("aarch64-apple-darwin", "xcode-select --install"),
        ("x86_64-unknown-linux-gnu", "apt install g++"),
        ("x86_64-unknown-freebsd", "clang++"),
    ];
    for (target, expected) in cases {
        assert!(how_to_get_a_compiler(target).contains(expected), "{}", target);
    }
}
