//! The same method and pattern registered twice: the second is never
//! reached.
use velmor_web::{get, post, App};

#[get("/health")]
fn health() -> &'static str {
    "health"
}

#[get("/health")]
fn health_check() -> &'static str {
    "health_check"
}

// The same pattern with another method is no duplicate.
#[post("/health")]
fn health_post() -> &'static str {
    "health_post"
}

#[get("/ping")]
fn ping() -> &'static str {
    "ping"
}

// Registered by the application and by a function of its own.
#[get("/status")]
fn status() -> &'static str {
    "status"
}

#[get("/status")]
fn status_again() -> &'static str {
    "status_again"
}

fn extra(app: App) -> App {
    app.service(status_again)
}

fn app() -> App {
    let app = App::new().service(health).service(health_check).service(health_post).service(ping).service(ping);
    extra(app.service(status))
}

fn main() {
    let _ = app();
}
