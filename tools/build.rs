//! Compiles the tools: the whole C++ core (pattern search and source maps
//! included, which the macros leave out), what the tools share
//! (`tools/cli`, `tools/names`) and `tools/<name>/*.cpp`, optimised (`-O2`:
//! they are programs), into one archive that the tool binaries link. The
//! thin CMake mains (`tools/<name>/main.cpp`) stay out: the Rust `main`s
//! take their place.

#[path = "../codegen/core_build.rs"]
mod core_build;

use std::path::PathBuf;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    let manifest = PathBuf::from(std::env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let root = manifest.join("..").canonicalize().expect("repository root");
    // The core's two units, then what the macros leave out with the tools'
    // own sources.
    let core = core_build::CORE_UNITS;
    let tools = core_build::Library {
        name: "velmor_tools",
        root: &root,
        units: &[
            core[0],
            core[1],
            &[
                "platform/",
                "router/src/",
                "codegen/src/",
                "tools/cli/",
                "tools/names/",
                "tools/velmor-expand/",
                "tools/velmor-pattern/",
                "tools/velmor-syntax/",
                "tools/velmor-routes/",
            ],
        ],
        excluded: &[
            "tools/velmor-expand/main.cpp",
            "tools/velmor-pattern/main.cpp",
            "tools/velmor-syntax/main.cpp",
            "tools/velmor-routes/main.cpp",
        ],
        header_dirs: &[],
        opt_level: Some("2"),
        link: true,
    };
    core_build::finish(core_build::build(&tools));
}
