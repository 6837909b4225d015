//! Every route macro, from the packaged crate, and what got registered.
use velmor_web::guard::GuardContext;
use velmor_web::{delete, get, patch, post, route, routes, scope, App};

#[get("/")]
fn index() -> &'static str {
    "index"
}

#[post("/users", name = "new_user", wrap = "()", wrap = "0u8")]
fn create() -> String {
    "created".to_string()
}

fn admin(ctx: &GuardContext) -> bool {
    ctx.method != "TRACE"
}

#[route("/items/{id:\\d+}", method = "GET", method = "PURGE", guard = "admin")]
fn items() -> &'static str {
    "items"
}

/// Two registrations.
#[routes]
#[patch("/a")]
#[delete("/b")]
fn both() -> &'static str {
    "both"
}

#[scope("/api")]
mod api {
    use velmor_web::get;

    #[get("/status")]
    pub fn status() -> &'static str {
        "ok"
    }
}

fn main() {
    let app = App::new().service(index).service(create).service(items).service(both).service(api::status);
    for resource in &app.service.resources {
        println!("{}", resource.describe());
    }
    for (method, path) in [
        ("GET", "/"),
        ("POST", "/users"),
        ("PURGE", "/items/{id:\\d+}"),
        ("DELETE", "/b"),
        ("GET", "/api/status"),
        ("POST", "/"),
    ] {
        println!("{} {} -> {:?}", method, path, app.call(method, path));
    }
}
