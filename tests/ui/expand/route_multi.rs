// A route with several methods, a custom one, a name, a guard and a
// wrapper, and `routes` with two method attributes and a doc comment.
use velmor_web::{route, routes};

fn beta(_: &velmor_web::guard::GuardContext) -> bool {
    true
}

#[route("/test", method = "GET", method = "HEAD", method = "CUSTOM", name = "multi",
        guard = "beta", wrap = "velmor_web::middleware::Logger::default()")]
async fn multi() -> &'static str {
    "multi"
}

/// Two registrations.
#[routes]
#[get("/a")]
#[delete("/b")]
fn both() -> String {
    String::new()
}

fn main() {
    let _ = velmor_web::App::new().service(multi).service(both);
}
