//! The glue's session (`codegen/host/src/session.rs`, the code that ships)
//! compiled against the model of the compiler's tokens.
use super::model as compiler;
use velmor_web_codegen_host::{ffi, wire};

// Its `expand`, which panics as a macro does, is left to the glue.
#[allow(dead_code)]
#[path = "../../host/src/session.rs"]
pub mod session;
