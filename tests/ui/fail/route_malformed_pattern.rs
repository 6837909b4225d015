// A malformed path pattern stops the expansion: the core's fatal message
// becomes the error of the attribute.
#[velmor_web::get("/users/{id")]
async fn user() -> &'static str {
    "user"
}

fn main() {}
