//! C ABI hooks for the tests of `velmor_web_codegen`: an expansion whose
//! entry throws (`tests/host/hooks`), for the bridge's error path.
//!
//! The build script compiles them into the `velmor_test_hooks` archive; the
//! tests name it in a `#[link]` attribute. This crate is only a
//! dev-dependency, so a build of the macros never compiles the hooks.
