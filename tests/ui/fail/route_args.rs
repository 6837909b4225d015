// Every message of the route arguments, each at its place. A failed
// expansion leaves the item as written, so the rest still compiles.
#![allow(dead_code)]
use velmor_web::{get, post, route, routes};

#[get]
fn no_arguments() -> &'static str { "" }

#[get()]
fn empty_arguments() -> &'static str { "" }

#[get(name = "x")]
fn option_before_path() -> &'static str { "" }

#[get("/a", "/b")]
fn two_paths() -> &'static str { "" }

#[get("/a" "/b")]
fn no_comma() -> &'static str { "" }

#[get("/a", name = "x", "/b")]
fn literal_as_option_name() -> &'static str { "" }

#[get("/a", method = "GET")]
fn method_on_get() -> &'static str { "" }

#[route("/a", method = "GET", method = "GET")]
fn method_twice() -> &'static str { "" }

#[route("/a", method = "get")]
fn lower_case_method() -> &'static str { "" }

#[route("/a", method = "CU-STOM")]
fn bad_custom_method() -> &'static str { "" }

#[route("/a", method = GET)]
fn method_not_a_string() -> &'static str { "" }

#[route("/a")]
fn route_without_method() {}

#[post("/a")]
fn no_return_type() {}

#[get("/a", guard = my_guard)]
fn guard_not_a_string() -> &'static str { "" }

#[get("/a", wrap = Logger)]
fn wrap_not_a_string() -> &'static str { "" }

#[get("/a", name = "x".to_string())]
fn name_not_a_literal() -> &'static str { "" }

#[get("/a", foo = "x")]
fn unknown_option() -> &'static str { "" }

#[get("/a", name = "x" guard = "g")]
fn missing_comma() -> &'static str { "" }

#[get("/a", wrap = "Logger::default(")]
fn wrap_does_not_lex() -> &'static str { "" }

#[get("/a", guard = "g"suffix)]
fn guard_with_suffix() -> &'static str { "" }

#[get("/a")]
struct NotAFunction;

#[routes]
fn routes_without_methods() -> &'static str { "" }

#[routes]
#[get]
fn routes_method_without_parentheses() -> &'static str { "" }

#[routes]
#[get("/a", foo = 1)]
#[post(bad)]
fn routes_first_error_only() -> &'static str { "" }

fn main() {}

#[get("/a", guard = "checks::ok)")]
fn guard_does_not_lex() -> &'static str { "" }

// An item in an option's value is parsed in full, parameters and body.
#[get("/a", foo = { fn nested() { a b } })]
fn error_in_a_nested_body() -> &'static str { "" }

#[get("/a", foo = { fn nested(;) {} })]
fn error_in_nested_parameters() -> &'static str { "" }
