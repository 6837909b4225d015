// Every message of `scope`, each at its place.
#![allow(dead_code)]
use velmor_web::scope;

#[scope]
mod missing {}

#[scope(/api)]
mod not_a_literal {}

#[scope("/api", "/next")]
mod two_literals {}

#[scope("/api/")]
mod trailing_slash {}

#[scope("/api")]
fn not_a_module() {}

#[scope("/api")]
pub async fn async_function() {}

#[scope("/api")]
mod route_errors_reported_by_the_route_macro {
    use velmor_web::get;

    #[get("/x", foo)]
    fn bad_options() -> &'static str { "" }
}

fn main() {}
