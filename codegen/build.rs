//! Builds the crate's C++ core into `$OUT_DIR/libvelmor_core.a`
//! (`velmor_core.lib` with MSVC) and links it statically, with the C++
//! runtime linked dynamically. How, and what it reads from the
//! environment: `core_build.rs`.

mod core_build;

use std::path::PathBuf;

fn main() {
    println!("cargo:rerun-if-changed=codegen/build.rs");
    println!("cargo:rerun-if-changed=codegen/core_build.rs");
    // The package root holds the core (platform/, router/src/, codegen/src/).
    let root = PathBuf::from(std::env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let core = core_build::Library {
        name: "velmor_core",
        root: &root,
        units: core_build::CORE_UNITS,
        excluded: core_build::MACRO_UNUSED_SOURCES,
        header_dirs: &[],
        opt_level: None,
        link: true,
    };
    let mut result = core_build::build(&core);
    // A symbol the core lacks must fail the link here, not the compiler's
    // loading of the macro library later (which it reports as "can't find
    // crate").
    if std::env::var("CARGO_CFG_TARGET_OS").map_or(false, |os| os == "linux") {
        if let Ok(lines) = &mut result {
            lines.push("cargo:rustc-link-arg=-Wl,-z,defs".to_string());
        }
    }
    core_build::finish(result);
}
