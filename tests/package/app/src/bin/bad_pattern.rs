// Must not compile: the path compiler's message reaches the user.
use velmor_web::get;

#[get("/users/{id")]
fn user() -> &'static str {
    "user"
}

fn main() {}
