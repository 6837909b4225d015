//! Compiles the tools: the whole C++ core (pattern search and source maps
//! included, which the macros leave out) and `tools/cli`,
//! `tools/<name>/*.cpp`, optimised (`-O2`: they are programs), into one
//! archive that the tool binaries link. The thin CMake mains
//! (`tools/<name>/main.cpp`) stay out: the Rust `main`s take their place.

#[path = "../codegen/build.rs"]
mod core_build;

use std::path::PathBuf;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    let manifest = PathBuf::from(std::env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let root = manifest.join("..").canonicalize().expect("repository root");
    let archive = core_build::Archive {
        root: &root,
        source_dirs: &[
            "platform",
            "router/src",
            "codegen/src",
            "tools/cli",
            "tools/velmor-expand",
            "tools/velmor-pattern",
            "tools/velmor-syntax",
        ],
        extra_sources: &[],
        excluded_sources: &[
            "tools/velmor-expand/main.cpp",
            "tools/velmor-pattern/main.cpp",
            "tools/velmor-syntax/main.cpp",
        ],
        header_dirs: &["platform", "router/src", "codegen/src", "tools/cli"],
        name: "velmor_tools",
        link: true,
    };
    let mut directives = match core_build::compile_archive_at(&archive, "2") {
        Ok(lines) => lines,
        Err(message) => {
            eprintln!("{}", message);
            std::process::exit(1);
        }
    };
    directives.extend(core_build::link_cxx_runtime());
    for line in directives {
        println!("{}", line);
    }
}
