// What a route macro reads of a handler's body: the inner attributes at its
// head, wherever the body's tokens come from (the source, a `$body:block`
// fragment, a `macro_rules!` template), and nothing past them.
use velmor_web::{get, routes};

#[routes]
#[get("/a")]
fn inner_method() -> &'static str {
    #![post("/b")]
    "a"
}

#[get("/c")]
fn after_a_comment() -> &'static str {
    // A comment first: the inner attribute still stands at the head.
    #![allow(unused_variables)]
    let unused = 1;
    "c"
}

macro_rules! from_fragment {
    ($name:ident, $body:block) => {
        #[get("/d")]
        fn $name() -> &'static str $body
    };
}
from_fragment!(fragment, { "d" });

macro_rules! from_template {
    ($name:ident, $($rest:tt)*) => {
        #[routes]
        #[post("/e")]
        fn $name() -> &'static str { #![get("/f")] $($rest)* }
    };
}
from_template!(template, "e");

fn main() {
    let _ = velmor_web::App::new()
        .service(inner_method)
        .service(after_a_comment)
        .service(fragment)
        .service(template);
}
