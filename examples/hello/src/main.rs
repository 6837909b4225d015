//! A small application: handlers registered by every route macro and by a
//! scoped module, with names, guards and wrappers, and what a few requests
//! get.

use velmor_web::guard::GuardContext;
use velmor_web::web::Path;
use velmor_web::{connect, delete, get, head, options, patch, post, put, route, routes, scope, trace};
use velmor_web::{App, HttpRequest, HttpResponse, Request, Response};

/// The front page.
#[get("/")]
async fn index() -> &'static str {
    "hello"
}

/// One user, by number. A path that is no number gets 404 from the
/// extractor; every response carries an `x-powered-by` header.
#[get("/users/{id}", name = "user", wrap = r#"velmor_web::middleware::AddHeader::new("x-powered-by", "velmor")"#)]
async fn user(Path(id): Path<u32>) -> String {
    format!("user {}", id)
}

#[post("/users")]
fn create_user() -> HttpResponse {
    HttpResponse::Created().body("user created")
}

#[put("/users/{id}")]
async fn replace_user(Path(id): Path<u32>) -> String {
    format!("user {} replaced", id)
}

/// Two captures, in pattern order.
#[patch("/users/{id}/name/{name}")]
fn rename_user(Path((id, name)): Path<(u32, String)>) -> String {
    format!("user {} renamed to {}", id, name)
}

/// Lets through requests with the header `x-admin: yes`.
fn is_admin(ctx: &GuardContext) -> bool {
    ctx.header("x-admin") == Some("yes")
}

/// Only for administrators: anyone else gets 405.
#[delete("/users/{id}", guard = "is_admin")]
fn delete_user(Path(_id): Path<u32>) -> HttpResponse {
    HttpResponse::NoContent().finish()
}

#[options("/users")]
fn users_options() -> HttpResponse {
    HttpResponse::NoContent().insert_header(("allow", "GET, POST, PUT, PATCH, DELETE")).finish()
}

#[head("/health")]
fn health() -> HttpResponse {
    HttpResponse::Ok().insert_header(("x-health", "ok")).finish()
}

/// Says back the method and path it got; the tail takes the rest of the
/// path, `/` included.
#[trace("/echo/{rest}*")]
fn echo(req: HttpRequest) -> String {
    format!("{} {}", req.method(), req.path())
}

#[connect("/tunnel/{host}")]
async fn tunnel(Path(host): Path<String>) -> String {
    format!("tunnel to {}", host)
}

/// The item cache: read, replaced, or emptied with the custom method PURGE.
#[route("/items", method = "GET", method = "PUT", method = "PURGE")]
async fn items(req: HttpRequest) -> String {
    format!("items via {}", req.method())
}

/// Files under two prefixes: one handler, three registrations.
#[routes]
#[get("/files/{path}*")]
#[head("/files/{path}*")]
#[get("/static/{path}*", name = "static")]
fn files(Path(path): Path<String>) -> String {
    format!("file {}", path)
}

/// Version 1 of the API: every route below is served under `/api/v1`.
#[scope("/api/v1")]
mod api {
    use velmor_web::web::Path;
    use velmor_web::{get, post};

    #[get("/status", name = "api_status")]
    pub fn status() -> &'static str {
        "ok"
    }

    #[post("/words/{word}")]
    pub async fn shout(Path(word): Path<String>) -> String {
        word.to_uppercase()
    }
}

fn app() -> App {
    App::new()
        .service(index)
        .service(user)
        .service(create_user)
        .service(replace_user)
        .service(rename_user)
        .service(delete_user)
        .service(users_options)
        .service(health)
        .service(echo)
        .service(tunnel)
        .service(items)
        .service(files)
        .service(api::status)
        .service(api::shout)
}

/// The requests the example sends: method, path and request headers.
const REQUESTS: &[(&str, &str, &[(&str, &str)])] = &[
    ("GET", "/", &[]),
    ("POST", "/", &[]),
    ("GET", "/users/42", &[]),
    ("GET", "/users/abc", &[]),
    ("POST", "/users", &[]),
    ("PUT", "/users/42", &[]),
    ("PATCH", "/users/42/name/ann", &[]),
    ("DELETE", "/users/42", &[]),
    ("DELETE", "/users/42", &[("x-admin", "yes")]),
    ("OPTIONS", "/users", &[]),
    ("HEAD", "/health", &[]),
    ("TRACE", "/echo/a/b", &[]),
    ("CONNECT", "/tunnel/example.org", &[]),
    ("GET", "/items", &[]),
    ("PURGE", "/items", &[]),
    ("POST", "/items", &[]),
    ("GET", "/files/docs/readme.txt", &[]),
    ("HEAD", "/files/logo.png", &[]),
    ("GET", "/static/app.css", &[]),
    ("GET", "/api/v1/status", &[]),
    ("POST", "/api/v1/words/hello", &[]),
    ("GET", "/status", &[]),
];

fn send(app: &App, method: &str, path: &str, headers: &[(&str, &str)]) -> Response {
    let request = headers.iter().fold(Request::new(method, path), |r, (name, value)| r.header(name, value));
    app.send(request)
}

/// `name: value` pairs, comma-separated, between brackets; nothing when
/// there are none.
fn headers_text<'a>(headers: impl Iterator<Item = (&'a str, &'a str)>) -> String {
    let pairs: Vec<String> = headers.map(|(name, value)| format!("{}: {}", name, value)).collect();
    if pairs.is_empty() {
        String::new()
    } else {
        format!(" [{}]", pairs.join(", "))
    }
}

#[velmor_web::main]
async fn main() {
    let app = app();
    println!("{:<38} -> {}", "request [headers]", "status \"body\" [response headers]");
    for &(method, path, headers) in REQUESTS {
        let response = send(&app, method, path, headers);
        let request = format!("{} {}{}", method, path, headers_text(headers.iter().copied()));
        // The content type of text bodies says nothing new; other headers do.
        let extra = response.headers.iter().filter(|(name, _)| name != "content-type");
        let extra = headers_text(extra.map(|(name, value)| (name.as_str(), value.as_str())));
        println!("{:<38} -> {} {:?}{}", request, response.status, response.body, extra);
    }
    println!("resources: {}", app.resource_names().join(", "));
}

#[cfg(test)]
mod tests {
    use super::*;

    #[velmor_web::test]
    async fn requests_reach_their_handlers() {
        let app = app();
        let cases = [
            ("GET", "/users/7", 200, "user 7"),
            ("PURGE", "/items", 200, "items via PURGE"),
            ("HEAD", "/files/a/b", 200, "file a/b"),
            ("POST", "/api/v1/words/hi", 200, "HI"),
            ("DELETE", "/users/7", 405, ""),
            ("GET", "/api/status", 404, ""),
        ];
        for (method, path, status, body) in cases {
            let response = app.call(method, path);
            assert_eq!((response.status, response.body.as_str()), (status, body), "{} {}", method, path);
        }
    }
}
