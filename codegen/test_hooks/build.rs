//! Compiles the test hooks (`cpp/`) into `libvelmor_test_hooks.a` with the
//! core's build code (codegen/core_build.rs), with the C++ host of the tests
//! (`local_host.cpp`, which the macro library leaves out). They call into
//! the core, which the tests get from `velmor_web_codegen` itself.

#[path = "../core_build.rs"]
mod core_build;

use std::path::PathBuf;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    let manifest = PathBuf::from(std::env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let root = manifest.join("../..").canonicalize().expect("repository root");
    let hooks = core_build::Library {
        name: "velmor_test_hooks",
        root: &root,
        // With what the macro library leaves out that the hooks call: the C++
        // host, and lexing with a span per token (beside the source maps).
        units: &[&["codegen/test_hooks/cpp/", "codegen/src/host/local_host.cpp", "platform/tokens/source_map.cpp"]],
        excluded: &[],
        header_dirs: &["platform", "codegen/src"],
        opt_level: None,
        link: false,
    };
    core_build::finish(core_build::build(&hooks));
}
