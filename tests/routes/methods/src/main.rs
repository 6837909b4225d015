//! Methods: one resource with several methods, custom ones among them, and
//! one resource per method attribute under `routes`.
use velmor_web::{connect, delete, get, head, options, patch, post, put, route, routes, trace, App};

#[route("/items", method = "GET", method = "PUT", method = "PURGE")]
fn items() -> &'static str {
    "items"
}

#[route("/lock", method = "LOCK", method = "UNLOCK")]
fn lock() -> &'static str {
    "lock"
}

#[routes]
#[get("/files/{path}*")]
#[head("/files/{path}*")]
#[get("/static/{path}*", name = "static")]
fn files() -> &'static str {
    "files"
}

#[post("/a")]
fn a_post() -> &'static str {
    "a_post"
}

#[put("/a")]
fn a_put() -> &'static str {
    "a_put"
}

#[delete("/a")]
fn a_delete() -> &'static str {
    "a_delete"
}

#[patch("/a")]
fn a_patch() -> &'static str {
    "a_patch"
}

#[options("/a")]
fn a_options() -> &'static str {
    "a_options"
}

#[trace("/a")]
fn a_trace() -> &'static str {
    "a_trace"
}

#[connect("/a")]
fn a_connect() -> &'static str {
    "a_connect"
}

#[head("/a")]
fn a_head() -> &'static str {
    "a_head"
}

#[get("/a", name = "a")]
fn a_get() -> &'static str {
    "a_get"
}

// What the table and the JSON must write out with care.
#[get("/caf\u{e9}/{name}", name = "the \"caf\u{e9}\"\\")]
fn cafe() -> &'static str {
    "cafe"
}

#[get(
    "/tab\there",
    wrap = r#"velmor_web::middleware::AddHeader::new("x-note", "a \"quoted\" value")"#
)]
fn tab() -> &'static str {
    "tab"
}

// An unnamed tail: the path compiler warns that its text is no part of the
// pattern.
#[get("/blob/{id}/raw*")]
fn blob() -> &'static str {
    "blob"
}

fn app() -> App {
    App::new()
        .service(items)
        .service(lock)
        .service(files)
        .service(a_post)
        .service(a_put)
        .service(a_delete)
        .service(a_patch)
        .service(a_options)
        .service(a_trace)
        .service(a_connect)
        .service(a_head)
        .service(a_get)
        .service(cafe)
        .service(tab)
        .service(blob)
}

fn main() {
    let _ = app();
}
