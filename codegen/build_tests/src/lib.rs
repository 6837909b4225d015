//! Tests of the C++ build code of the workspace (`codegen/core_build.rs`),
//! included here as a module: the flags and runtime it chooses for every
//! compiler family and target (those that cannot run on the build machines
//! included), the unity plan, what it reads from the environment, and a
//! small library built with the machine's compiler.

#[cfg(test)]
#[path = "../../core_build.rs"]
mod core_build;

#[cfg(test)]
mod tests;
