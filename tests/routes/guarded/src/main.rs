//! Guards: a route with a guard of its own lets the requests it refuses
//! through to the routes after it, so it shadows nothing; a guard on the
//! later route does not help it.
use velmor_web::guard::GuardContext;
use velmor_web::{get, App};

fn is_admin(ctx: &GuardContext) -> bool {
    ctx.header("x-admin") == Some("yes")
}

#[get("/admin", guard = "is_admin")]
fn admin() -> &'static str {
    "admin"
}

#[get("/admin")]
fn admin_denied() -> &'static str {
    "admin_denied"
}

#[get("/pages/{name}", guard = "is_admin")]
fn page_draft() -> &'static str {
    "page_draft"
}

#[get("/pages/about")]
fn about() -> &'static str {
    "about"
}

#[get("/docs/{name}")]
fn doc() -> &'static str {
    "doc"
}

#[get("/docs/secret", guard = "is_admin")]
fn secret() -> &'static str {
    "secret"
}

fn app() -> App {
    App::new().service(admin).service(admin_denied).service(page_draft).service(about).service(doc).service(secret)
}

fn main() {
    let _ = app();
}
