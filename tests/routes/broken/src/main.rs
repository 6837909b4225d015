//! What the tool cannot read, and what the macros refuse, is reported; the
//! rest is listed.
use velmor_web::{get, post, route, routes, scope, App};

mod bad_syntax;
mod bad_tokens;
mod missing;

#[get("/fine")]
fn fine() -> &'static str {
    "fine"
}

// The macros' own messages.
#[route("/no-method")]
fn no_method() -> &'static str {
    "no_method"
}

#[get("/option", id = "x")]
fn unknown_option() -> &'static str {
    "unknown_option"
}

#[post("/{id")]
fn malformed() -> &'static str {
    "malformed"
}

#[get("/no-return")]
fn no_return() {}

#[routes]
fn no_methods() -> &'static str {
    "no_methods"
}

#[get("/twice")]
#[post("/twice")]
fn twice() -> &'static str {
    "twice"
}

#[scope("/trailing/")]
mod trailing {
    use velmor_web::get;

    #[get("/x")]
    pub fn x() -> &'static str {
        "x"
    }
}

fn app() -> App {
    App::new().service(fine).service(no_method).service(trailing::x)
}

fn main() {
    let _ = app();
}
