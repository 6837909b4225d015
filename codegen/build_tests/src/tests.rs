use std::path::{Path, PathBuf};

use crate::core_build::*;

fn words(text: &str) -> Vec<String> {
    text.split_whitespace().map(String::from).collect()
}

const GCC_VERSION: &str = "g++ (Debian 12.2.0-14) 12.2.0\nCopyright (C) 2022 Free Software Foundation, Inc.\n";
const CLANG_VERSION: &str = "Debian clang version 14.0.6\nTarget: x86_64-pc-linux-gnu\n";
const APPLE_VERSION: &str = "Apple clang version 15.0.0 (clang-1500.1.0.2.5)\nTarget: arm64-apple-darwin23.2.0\n";
const MSVC_BANNER: &str = "Microsoft (R) C/C++ Optimizing Compiler Version 19.38.33133 for x64\n";
const CLANG_CL_VERSION: &str = "clang version 17.0.6\nTarget: x86_64-pc-windows-msvc\n";

#[test]
fn family_comes_from_the_name_of_cl_compilers_and_the_version_text_of_the_others() {
    let cases: &[(&str, &str, Family)] = &[
        ("g++", GCC_VERSION, Family::Gcc),
        ("c++", GCC_VERSION, Family::Gcc),
        ("x86_64-w64-mingw32-g++", GCC_VERSION, Family::Gcc),
        ("ccache g++", GCC_VERSION, Family::Gcc),
        // `gcc` names that are clang, as on macOS.
        ("g++", APPLE_VERSION, Family::Clang),
        ("c++", CLANG_VERSION, Family::Clang),
        ("/usr/bin/clang++-14", CLANG_VERSION, Family::Clang),
        ("cl.exe", MSVC_BANNER, Family::Msvc),
        ("C:\\VS\\bin\\Hostx64\\x64\\CL.EXE", MSVC_BANNER, Family::Msvc),
        ("sccache cl", MSVC_BANNER, Family::Msvc),
        // clang-cl answers --version like clang does.
        ("clang-cl", CLANG_CL_VERSION, Family::ClangCl),
        ("/opt/llvm/bin/clang-cl --target=x86_64-pc-windows-msvc", CLANG_CL_VERSION, Family::ClangCl),
        // A compiler of another make gets the flags every GCC-style driver takes.
        ("icpx", "Intel(R) oneAPI DPC++/C++ Compiler 2024.0.0\n", Family::Clang),
    ];
    for &(cxx, version, family) in cases {
        assert_eq!(detect_family(&words(cxx), version), family, "CXX={}", cxx);
    }
    assert_eq!(version_probe(&words("cl.exe")), Vec::<String>::new(), "cl rejects --version");
    assert_eq!(version_probe(&words("clang-cl")), words("--version"));
}

fn options(target: &str, opt_level: &str) -> Options {
    Options { target: target.to_string(), opt_level: opt_level.to_string(), crt_static: false, stdlib: None }
}

#[test]
fn every_family_gets_its_own_command_line() {
    const LINUX: &str = "x86_64-unknown-linux-gnu";
    const MAC: &str = "aarch64-apple-darwin";
    const MINGW: &str = "x86_64-pc-windows-gnu";
    const MSVC: &str = "x86_64-pc-windows-msvc";
    let static_crt = Options { crt_static: true, ..options(MSVC, "0") };
    let libcxx = || Options { stdlib: Some("c++".to_string()), ..options(LINUX, "0") };
    // `{spare}` stands for GCC_SPARE_PASSES.
    let cases: Vec<(Family, Options, &str)> = vec![
        // The default profiles of a proc macro build it at OPT_LEVEL 0.
        (
            Family::Gcc,
            options(LINUX, "0"),
            "-std=c++20 -DVELMOR_HOSTED_PARSE=1 -fPIC -fvisibility=hidden -Og {spare} -I/src -c u.cpp -o u.o",
        ),
        (
            Family::Gcc,
            options(LINUX, "1"),
            "-std=c++20 -DVELMOR_HOSTED_PARSE=1 -fPIC -fvisibility=hidden -Og {spare} -I/src -c u.cpp -o u.o",
        ),
        (
            Family::Gcc,
            options(LINUX, "3"),
            "-std=c++20 -DVELMOR_HOSTED_PARSE=1 -fPIC -fvisibility=hidden -O2 -I/src -c u.cpp -o u.o",
        ),
        (Family::Gcc, options(MINGW, "0"), "-std=c++20 -DVELMOR_HOSTED_PARSE=1 -Og {spare} -I/src -c u.cpp -o u.o"),
        (
            Family::Gcc,
            libcxx(),
            "-std=c++20 -DVELMOR_HOSTED_PARSE=1 -fPIC -fvisibility=hidden -Og {spare} -I/src -c u.cpp -o u.o",
        ),
        (
            Family::Clang,
            options(LINUX, "0"),
            "-std=c++20 -DVELMOR_HOSTED_PARSE=1 -fPIC -fvisibility=hidden -O0 -I/src -c u.cpp -o u.o",
        ),
        (
            Family::Clang,
            libcxx(),
            "-std=c++20 -DVELMOR_HOSTED_PARSE=1 -fPIC -fvisibility=hidden -O0 -stdlib=libc++ -I/src -c u.cpp -o u.o",
        ),
        (
            Family::Clang,
            options(MAC, "0"),
            "-std=c++20 -DVELMOR_HOSTED_PARSE=1 -fPIC -fvisibility=hidden -O0 -I/src -c u.cpp -o u.o",
        ),
        (
            Family::Clang,
            options(MAC, "2"),
            "-std=c++20 -DVELMOR_HOSTED_PARSE=1 -fPIC -fvisibility=hidden -O2 -I/src -c u.cpp -o u.o",
        ),
        (
            Family::Clang,
            options(MAC, "z"),
            "-std=c++20 -DVELMOR_HOSTED_PARSE=1 -fPIC -fvisibility=hidden -Os -I/src -c u.cpp -o u.o",
        ),
        (
            Family::Msvc,
            options(MSVC, "0"),
            "/nologo /std:c++20 /DVELMOR_HOSTED_PARSE=1 /EHsc /utf-8 /Zc:__cplusplus /MD /O1 /I/src /c u.cpp /Fou.o",
        ),
        (
            Family::Msvc,
            options(MSVC, "3"),
            "/nologo /std:c++20 /DVELMOR_HOSTED_PARSE=1 /EHsc /utf-8 /Zc:__cplusplus /MD /O2 /I/src /c u.cpp /Fou.o",
        ),
        (
            Family::Msvc,
            static_crt,
            "/nologo /std:c++20 /DVELMOR_HOSTED_PARSE=1 /EHsc /utf-8 /Zc:__cplusplus /MT /O1 /I/src /c u.cpp /Fou.o",
        ),
        (
            Family::ClangCl,
            options(MSVC, "0"),
            "/nologo /std:c++20 /DVELMOR_HOSTED_PARSE=1 /EHsc /utf-8 /Zc:__cplusplus /MD /Od /I/src /c u.cpp /Fou.o",
        ),
        (
            Family::ClangCl,
            options(MSVC, "s"),
            "/nologo /std:c++20 /DVELMOR_HOSTED_PARSE=1 /EHsc /utf-8 /Zc:__cplusplus /MD /O1 /I/src /c u.cpp /Fou.o",
        ),
    ];
    for (family, options, expected) in cases {
        let expected = expected.replace("{spare}", &GCC_SPARE_PASSES.join(" "));
        let line = command_line(family, &options, &[], None, Path::new("/src"), Path::new("u.cpp"), Path::new("u.o"));
        assert_eq!(line.join(" "), expected, "{:?} {:?}", family, options);
    }
    // CXX's own words come first, CXXFLAGS after ours, so that they win.
    let line = command_line(
        Family::Clang,
        &options(LINUX, "0"),
        &words("--target=aarch64-linux-gnu"),
        Some("-O1  -DX"),
        Path::new("/src"),
        Path::new("u.cpp"),
        Path::new("u.o"),
    );
    assert_eq!(
        line.join(" "),
        "--target=aarch64-linux-gnu -std=c++20 -DVELMOR_HOSTED_PARSE=1 -fPIC -fvisibility=hidden -O0 -I/src -O1 -DX -c u.cpp -o u.o"
    );
}

#[test]
fn archiver_archive_name_and_runtime_follow_the_family_and_target() {
    // (family, target, AR, archive command, CXXSTDLIB, runtime linked)
    let cases: &[(Family, &str, Option<&str>, &str, Option<&str>, Option<&str>)] = &[
        (Family::Gcc, "x86_64-unknown-linux-gnu", None, "ar crs /out/libcore.a", None, Some("stdc++")),
        (
            Family::Clang,
            "x86_64-unknown-linux-gnu",
            Some("llvm-ar"),
            "llvm-ar crs /out/libcore.a",
            Some("c++"),
            Some("c++"),
        ),
        (Family::Clang, "aarch64-apple-darwin", None, "ar crs /out/libcore.a", None, Some("c++")),
        (Family::Clang, "x86_64-unknown-freebsd", None, "ar crs /out/libcore.a", None, Some("c++")),
        (Family::Gcc, "x86_64-pc-windows-gnu", None, "ar crs /out/libcore.a", None, Some("stdc++")),
        (Family::Gcc, "x86_64-unknown-linux-gnu", None, "ar crs /out/libcore.a", Some(""), None),
        (Family::Msvc, "x86_64-pc-windows-msvc", None, "lib.exe /nologo /OUT:/out/core.lib", None, None),
        (
            Family::Msvc,
            "x86_64-pc-windows-msvc",
            Some("C:\\VS\\LIB.EXE"),
            "C:\\VS\\LIB.EXE /nologo /OUT:/out/core.lib",
            None,
            None,
        ),
        (Family::ClangCl, "x86_64-pc-windows-msvc", None, "llvm-lib /nologo /OUT:/out/core.lib", None, None),
    ];
    for &(family, target, ar, expected, stdlib, runtime) in cases {
        let archiver = ar.unwrap_or(default_archiver(family));
        let lib = PathBuf::from("/out").join(archive_file_name(family, target, "core"));
        let command = format!("{} {}", archiver, archiver_args(archiver, &lib).join(" "));
        assert_eq!(command, expected, "{:?} {}", family, target);
        assert_eq!(cxx_runtime(target, stdlib).as_deref(), runtime, "{} CXXSTDLIB={:?}", target, stdlib);
    }
    assert_eq!(object_extension(Family::Gcc), "o");
    assert_eq!(object_extension(Family::ClangCl), "obj");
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
fn the_jobserver_is_the_last_one_makeflags_name() {
    let cases: &[(&str, Option<&str>)] = &[
        ("-j --jobserver-fds=6,7 --jobserver-auth=6,7", Some("6,7")),
        ("-j4 --jobserver-auth=fifo:/tmp/GMfifo123", Some("fifo:/tmp/GMfifo123")),
        ("--jobserver-auth=3,4 --jobserver-auth=fifo:/x", Some("fifo:/x")),
        ("--jobserver-auth=cargo-jobserver-semaphore", Some("cargo-jobserver-semaphore")),
        ("-j --jobserver-fds=3,4", Some("3,4")),
        ("-j4", None),
        ("", None),
    ];
    for &(flags, auth) in cases {
        assert_eq!(jobserver_auth(flags), auth, "{:?}", flags);
    }
}

#[test]
fn unity_runs_are_consecutive_and_their_largest_total_is_the_least() {
    // (costs, runs, where the runs after the first start)
    let cases: &[(&[u64], usize, &[usize])] = &[
        (&[5], 1, &[]),
        (&[1, 2, 3, 4], 1, &[]),
        (&[1, 2, 3, 4], 2, &[3]), // 6 | 4 beats 3 | 7
        (&[4, 3, 2, 1], 2, &[1]), // 4 | 6 beats 7 | 3
        (&[1, 1, 1, 1, 1, 1], 3, &[2, 4]),
        (&[9, 1, 1, 1, 1], 2, &[1]), // the large one alone
        (&[1, 1, 9, 1, 1], 3, &[2, 3]),
        (&[0, 0, 0], 3, &[1, 2]), // no run empty, even at no cost
        (&[2, 2], 5, &[1]),       // no more runs than items
    ];
    for &(costs, runs, starts) in cases {
        assert_eq!(balanced_runs(costs, runs), starts, "{:?} in {} runs", costs, runs);
    }
    assert!(balanced_runs(&[], 3).is_empty());
}

/// Takes every token, checks that none is left without blocking, gives one
/// back and takes it again.
#[cfg(unix)]
fn drain(jobserver: &Jobserver, tokens: usize) {
    let mut taken = Vec::new();
    for _ in 0..tokens {
        taken.push(jobserver.try_acquire().expect("a free token"));
    }
    assert!(jobserver.try_acquire().is_none(), "no token is left, and taking one does not block");
    taken.pop();
    assert!(jobserver.try_acquire().is_some(), "a dropped token is given back");
}

#[cfg(any(target_os = "linux", target_os = "android"))]
#[test]
fn tokens_come_from_an_inherited_pipe_and_go_back_to_it() {
    use std::io::Write;
    use std::os::fd::AsRawFd;
    let (reader, mut writer) = std::io::pipe().unwrap();
    writer.write_all(b"++").unwrap();
    let auth = format!("{},{}", reader.as_raw_fd(), writer.as_raw_fd());
    let jobserver = Jobserver::open(&auth).expect("the pipe is a jobserver");
    drain(&jobserver, 2);
    // Descriptors that are no pipe are not taken for one.
    let file = std::fs::File::open("Cargo.toml").unwrap();
    assert!(Jobserver::open(&format!("{},{}", file.as_raw_fd(), file.as_raw_fd())).is_none());
    assert!(Jobserver::open("999999,999998").is_none());
}

#[cfg(unix)]
#[test]
fn tokens_come_from_a_named_pipe() {
    use std::io::Write;
    let dir = scratch_dir("fifo");
    let path = dir.join("jobserver");
    assert!(std::process::Command::new("mkfifo").arg(&path).status().unwrap().success());
    let jobserver = Jobserver::open(&format!("fifo:{}", path.display())).expect("the fifo is a jobserver");
    std::fs::OpenOptions::new().write(true).open(&path).unwrap().write_all(b"+++").unwrap();
    drain(&jobserver, 3);
    assert!(Jobserver::open("fifo:/nonexistent/jobserver").is_none());
}

fn scratch_dir(name: &str) -> PathBuf {
    let dir = std::env::temp_dir().join(format!("velmor-build-tests-{}-{}", name, std::process::id()));
    let _ = std::fs::remove_dir_all(&dir);
    std::fs::create_dir_all(&dir).unwrap();
    dir
}

/// The object cache and the failure messages, through `compile_archive` with
/// a stand-in compiler that logs each unit it compiles. One test, since it
/// sets the process's environment.
#[cfg(unix)]
#[test]
fn objects_are_rebuilt_when_the_compiler_or_any_header_changes() {
    use std::fs;
    use std::os::unix::fs::PermissionsExt;
    let dir = scratch_dir("cache");
    let root = dir.join("src");
    fs::create_dir_all(root.join("lib")).unwrap();
    fs::write(root.join("lib/a.cpp"), "#include \"lib/a.hpp\"\n").unwrap();
    fs::write(root.join("lib/b.cpp"), "int b;\n").unwrap();
    fs::write(root.join("lib/a.hpp"), "int a;\n").unwrap();
    fs::write(root.join("lib/z.hpp"), "int z;\n").unwrap();
    let hours_ago = |hours: u64| std::time::SystemTime::now() - std::time::Duration::from_secs(3600 * hours);
    fs::File::options().write(true).open(root.join("lib/z.hpp")).unwrap().set_modified(hours_ago(2)).unwrap();
    let log = dir.join("compiled");
    let cxx = dir.join("cxx");
    fs::write(
        &cxx,
        format!(
            "#!/bin/sh\n[ \"$1\" = --version ] && {{ cat {dir}/version; exit 0; }}\n\
             while [ $# -gt 0 ]; do case $1 in -c) echo \"$2\" >> {log};; -o) : > \"$2\";; esac; shift; done\n",
            dir = dir.display(),
            log = log.display()
        ),
    )
    .unwrap();
    fs::set_permissions(&cxx, fs::Permissions::from_mode(0o755)).unwrap();
    fs::write(dir.join("version"), "g++ 12 Free Software Foundation\n").unwrap();
    std::env::set_var("OUT_DIR", dir.join("out"));
    std::env::set_var("CXX", &cxx);
    std::env::set_var("AR", "true");
    std::env::set_var("NUM_JOBS", "1");
    std::env::set_var("TARGET", "x86_64-unknown-linux-gnu");
    std::env::set_var("HOST", "x86_64-unknown-linux-gnu");
    std::env::remove_var("CARGO_MAKEFLAGS");
    let archive = Archive {
        root: &root,
        source_dirs: &["lib"],
        extra_sources: &[],
        excluded_sources: &[],
        header_dirs: &["lib"],
        name: "t",
        link: true,
    };
    let compiles = |what: &str| {
        let _ = fs::remove_file(&log);
        compile_archive(&archive).unwrap_or_else(|e| panic!("{}: {}", what, e));
        fs::read_to_string(&log).map_or(0, |text| text.lines().count())
    };
    assert_eq!(compiles("first build"), 1);
    assert_eq!(compiles("nothing changed"), 0);
    fs::write(dir.join("version"), "g++ 13 Free Software Foundation\n").unwrap();
    assert_eq!(compiles("another compiler version"), 1);
    // z.hpp is not the newest header: replacing it by a file that is older
    // still must be seen.
    let replacement = dir.join("z.hpp");
    fs::write(&replacement, "int z2;\n").unwrap();
    fs::File::options().write(true).open(&replacement).unwrap().set_modified(hours_ago(3)).unwrap();
    fs::rename(&replacement, root.join("lib/z.hpp")).unwrap();
    assert_eq!(compiles("a header replaced by an older one"), 1);

    // A compiler that cannot be run is said once, with the way out.
    std::env::set_var("CXX", dir.join("no-such-compiler"));
    let message = compile_archive(&archive).unwrap_err();
    assert!(message.starts_with("error: cannot run the C++ compiler"), "{}", message);
    assert!(message.contains("(set CXX to choose another)"), "{}", message);
    assert_eq!(message.lines().count(), 1, "{}", message);
    std::env::remove_var("CXX");
    std::env::remove_var("AR");
}
