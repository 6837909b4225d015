//! A crate root whose handlers live in module files: `mod name;` lines,
//! a module directory, a `#[path]` module, and the application put
//! together here.

use velmor_web::{get, App};

mod api;
#[path = "health_checks.rs"]
mod health;
mod users;

#[get("/")]
async fn index() -> &'static str {
    "index"
}

fn app() -> App {
    App::new()
        .service(index)
        .service(users::list)
        .service(users::create)
        .service(users::inherited)
        .service(api::v1::items)
        .service(health::live)
}

#[velmor_web::main]
async fn main() {
    let app = app();
    for (method, path) in [
        ("GET", "/"),
        ("GET", "/users"),
        ("POST", "/users"),
        ("GET", "/users/inherited"),
        ("GET", "/api/v1/items/7"),
        ("GET", "/api/v1/items/x"),
        ("HEAD", "/health"),
        ("GET", "/health"),
    ] {
        let response = app.call(method, path);
        println!("{} {} -> {} {:?}", method, path, response.status, response.body);
    }
}
