//! Builds the path-pattern compiler (C++) for the stand-in's matcher.
//!
//! When the router's sources are present (`router/src/resource.cpp` and the
//! regex engine), they are compiled with the regex engine, the logging
//! facility and `cpp/match.cpp` into one archive, and the crate is built
//! with `cfg(velmor_router_ffi)`. Otherwise, or with
//! `VELMOR_WEB_MATCHER=fallback`, the crate uses its Rust matcher.

#[path = "../../codegen/core_build.rs"]
mod core_build;

use std::path::PathBuf;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=cpp");
    println!("cargo:rerun-if-env-changed=VELMOR_WEB_MATCHER");
    println!("cargo:rustc-check-cfg=cfg(velmor_router_ffi)");
    let manifest = PathBuf::from(std::env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let root = manifest.join("../..").canonicalize().expect("repository root");
    println!("cargo:rerun-if-changed={}", root.join("router/src").display());
    println!("cargo:rerun-if-changed={}", root.join("platform/regex").display());

    let has_regex = std::fs::read_dir(root.join("platform/regex"))
        .map(|dir| dir.flatten().any(|e| e.path().extension().map_or(false, |x| x == "cpp")))
        .unwrap_or(false);
    let forced_fallback = std::env::var("VELMOR_WEB_MATCHER").map_or(false, |v| v == "fallback");
    if forced_fallback || !has_regex || !root.join("router/src/resource.cpp").exists() {
        return;
    }
    // One unit: the router's work at run time is small beside the core's.
    let matcher = core_build::Library {
        name: "velmor_web_router",
        root: &root,
        units: &[&["platform/base/", "platform/log/", "platform/regex/", "router/src/", "support/velmor_web/cpp/"]],
        excluded: &[],
        header_dirs: &["platform"],
        opt_level: None,
        link: true,
    };
    let mut result = core_build::build(&matcher);
    if let Ok(lines) = &mut result {
        lines.push("cargo:rustc-cfg=velmor_router_ffi".to_string());
    }
    core_build::finish(result);
}
