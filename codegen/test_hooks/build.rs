//! Compiles the test hooks (`tests/host/hooks`) into `libvelmor_test_hooks.a`
//! with the core's build code. They call into the core, which the tests get
//! from `velmor_web_codegen` itself.

#[path = "../build.rs"]
mod core_build;

use std::path::PathBuf;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    let manifest = PathBuf::from(std::env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let root = manifest.join("../..").canonicalize().expect("repository root");
    let hooks = core_build::Archive {
        root: &root,
        source_dirs: &["tests/host/hooks"],
        extra_sources: &[],
        excluded_sources: &[],
        header_dirs: &["platform", "codegen/src"],
        name: "velmor_test_hooks",
        link: false,
    };
    match core_build::compile_archive(&hooks) {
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
