//! C ABI hooks for the tests of `velmor_web_codegen` (`cpp/`): an expansion
//! whose entry throws, for the bridge's error path, and the core's side of
//! a case of the fuzz corpus, for the corpus test.
//!
//! The build script compiles them into the `velmor_test_hooks` archive; the
//! tests name it in a `#[link]` attribute. This crate is only a
//! dev-dependency, so a build of the macros never compiles the hooks.
