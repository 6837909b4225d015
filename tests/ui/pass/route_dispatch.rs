//! Route macros end to end: every method, `route`, `routes`, names, guards
//! and wrappers, generic, private, sync and async handlers, documented
//! handlers under `deny(missing_docs)` (by outer and by inner docs).
#![deny(missing_docs)]

use velmor_web::guard::GuardContext;
use velmor_web::web::Path;
use velmor_web::{connect, delete, get, head, options, patch, post, put, route, routes, trace};
use velmor_web::{App, HttpRequest};

/// GET.
#[get("/m")]
pub async fn m_get() -> &'static str {
    "get"
}
#[post("/m")]
async fn m_post() -> &'static str {
    "post"
}
#[put("/m")]
async fn m_put() -> &'static str {
    "put"
}
#[delete("/m")]
fn m_delete() -> &'static str {
    "delete"
}
#[head("/m")]
fn m_head() -> &'static str {
    "head"
}
#[connect("/m")]
fn m_connect() -> &'static str {
    "connect"
}
#[options("/m")]
fn m_options() -> &'static str {
    "options"
}
#[trace("/m")]
fn m_trace() -> &'static str {
    "trace"
}
#[patch("/m")]
fn m_patch() -> &'static str {
    "patch"
}

/// Several methods, one of them custom.
#[route("/multi", method = "GET", method = "POST", method = "PURGE")]
async fn multi(req: HttpRequest) -> String {
    format!("multi {}", req.method())
}

/// Two paths, two methods.
/// Documented on three lines.
#[routes]
#[get("/r/a")]
#[delete("/r/b")]
async fn many() -> &'static str {
    "many"
}

#[get("/named", name = "first", name = "custom_name")]
fn named() -> &'static str {
    "named"
}

#[post("/type")]
fn r#type() -> &'static str {
    "type"
}

fn beta(ctx: &GuardContext) -> bool {
    ctx.header("x-beta") == Some("1")
}

#[get(
    "/guarded",
    guard = "beta",
    wrap = r#"velmor_web::middleware::AddHeader::new("x-order", "inner")"#,
    wrap = r#"velmor_web::middleware::AddHeader::new("x-order", "outer")"#
)]
fn guarded() -> &'static str {
    "guarded"
}

#[get("/users/{id}")]
async fn user(Path(id): Path<u32>) -> String {
    format!("user {}", id)
}

#[get("/life")]
fn borrowed<'a>() -> &'a str
where
    'a: 'a,
{
    "borrowed"
}

mod private {
    #[velmor_web::get("/private")]
    fn hidden() -> &'static str {
        "hidden"
    }
}

#[get("/unit")]
fn unit() -> () {}

#[get("/inner-docs")]
pub fn inner_docs() -> &'static str {
    //! Documented from inside its body; the struct gets the docs as outer
    //! attributes.
    #![doc = "And by an inner attribute."]
    "inner docs"
}

fn app() -> App {
    App::new()
        .service(m_get)
        .service(m_post)
        .service(m_put)
        .service(m_delete)
        .service(m_head)
        .service(m_connect)
        .service(m_options)
        .service(m_trace)
        .service(m_patch)
        .service(multi)
        .service(many)
        .service(named)
        .service(r#type)
        .service(guarded)
        .service(user)
        .service(borrowed)
        .service(private::hidden)
        .service(inner_docs)
}

#[test]
fn every_method_reaches_its_handler() {
    let app = app();
    for method in ["GET", "POST", "PUT", "DELETE", "HEAD", "CONNECT", "OPTIONS", "TRACE", "PATCH"] {
        let response = app.call(method, "/m");
        assert_eq!((response.status, response.body.to_uppercase()), (200, method.to_string()), "{}", method);
    }
}

#[test]
fn route_routes_and_names() {
    let app = app();
    let cases: &[(&str, &str, u16, &str)] = &[
        ("GET", "/multi", 200, "multi GET"),
        ("POST", "/multi", 200, "multi POST"),
        ("PURGE", "/multi", 200, "multi PURGE"),
        ("PUT", "/multi", 405, ""),
        ("GET", "/r/a", 200, "many"),
        ("DELETE", "/r/a", 405, ""),
        ("DELETE", "/r/b", 200, "many"),
        ("GET", "/r/b", 405, ""),
        ("GET", "/named", 200, "named"),
        ("POST", "/type", 200, "type"),
        ("GET", "/users/7", 200, "user 7"),
        ("GET", "/users/7/x", 404, ""),
        ("GET", "/life", 200, "borrowed"),
        ("GET", "/private", 200, "hidden"),
        ("GET", "/inner-docs", 200, "inner docs"),
    ];
    for &(method, path, status, body) in cases {
        let response = app.call(method, path);
        assert_eq!((response.status, response.body.as_str()), (status, body), "{} {}", method, path);
    }
    let names = app.resource_names();
    for expected in ["m_get", "multi", "many", "custom_name", "r#type", "guarded", "user", "hidden"] {
        assert!(names.iter().any(|n| n == expected), "{} missing from {:?}", expected, names);
    }
    assert!(!names.iter().any(|n| n == "first" || n == "named"));
    assert_eq!(names.iter().filter(|n| *n == "many").count(), 2);
}

#[test]
fn user_guards_then_wrappers_in_order() {
    let app = app();
    assert_eq!(app.call("GET", "/guarded").status, 405);
    let response = app.send(velmor_web::Request::new("GET", "/guarded").header("x-beta", "1"));
    assert_eq!(response.body, "guarded");
    // The first wrap is the innermost: it adds its header first.
    assert_eq!(response.header_values("x-order"), vec!["inner", "outer"]);
}

#[test]
fn unit_return_type_is_a_handler() {
    let app = App::new().service(unit);
    assert_eq!(app.call("GET", "/unit").status, 200);
}
