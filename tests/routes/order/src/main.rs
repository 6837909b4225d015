//! What orders registrations: one method chain, or one receiver in one
//! function body; separate chains do not.
use velmor_web::{get, App};

#[get("/a/{x}")]
fn a_any() -> &'static str {
    "a_any"
}

#[get("/a/b")]
fn a_b() -> &'static str {
    "a_b"
}

#[get("/c/{x}")]
fn c_any() -> &'static str {
    "c_any"
}

#[get("/c/d")]
fn c_d() -> &'static str {
    "c_d"
}

#[get("/e/{x}")]
fn e_any() -> &'static str {
    "e_any"
}

#[get("/e/f")]
fn e_f() -> &'static str {
    "e_f"
}

// Statements on one receiver.
fn statements() -> App {
    let mut app = App::new();
    app = app.service(a_any);
    app = app.service(a_b);
    app
}

// One chain, over lines and comments.
fn chain() -> App {
    App::new()
        .service(c_any)
        // ...
        .service(c_d)
}

// Two applications: nothing orders these two.
fn two() -> (App, App) {
    (App::new().service(e_any), App::new().service(e_f))
}

fn app() -> App {
    let _ = statements();
    let _ = two();
    chain()
}

fn main() {
    let _ = app();
}
