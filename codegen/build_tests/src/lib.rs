//! Tests of the core's build script (`codegen/build.rs`), included here as
//! a module: the command lines it chooses for every compiler family and
//! target (those that cannot run on the build machines included), what it
//! reads from the environment, the object cache, and cargo's jobserver.

#[cfg(test)]
#[path = "../../build.rs"]
mod core_build;

#[cfg(test)]
mod tests;
