//! Handlers of a module file, with imports of their own.

use super::*;
use velmor_web::{get as read, post as create_route};

#[read("/users")]
pub fn list() -> &'static str {
    "users"
}

#[create_route("/users")]
pub fn create() -> &'static str {
    "created"
}

// `get` comes from the crate root through `use super::*`: the root is
// another file, so velmor-expand leaves this one to the compiler, and says
// so.
#[get("/users/inherited")]
pub fn inherited() -> &'static str {
    "inherited"
}
