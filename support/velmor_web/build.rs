//! Builds the path-pattern compiler (C++) for the stand-in's matcher.
//!
//! When the router's sources are present (`router/src/resource.cpp` and the
//! regex engine), they are compiled with the regex engine, the logging
//! facility and `cpp/match.cpp` into one archive, and the crate is built
//! with `cfg(velmor_router_ffi)`. Otherwise, or with
//! `VELMOR_WEB_MATCHER=fallback`, the crate uses its Rust matcher.

#[path = "../../codegen/build.rs"]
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
    let archive = core_build::Archive {
        root: &root,
        source_dirs: &["router/src", "platform/regex", "platform/log", "platform/base"],
        extra_sources: &["support/velmor_web/cpp/match.cpp"],
        excluded_sources: &[],
        header_dirs: &["platform", "router/src"],
        name: "velmor_web_router",
        link: true,
    };
    let mut directives = match core_build::compile_archive(&archive) {
        Ok(lines) => lines,
        Err(message) => {
            eprintln!("{}", message);
            std::process::exit(1);
        }
    };
    directives.extend(core_build::link_cxx_runtime());
    directives.push("cargo:rustc-cfg=velmor_router_ffi".to_string());
    for line in directives {
        println!("{}", line);
    }
}
