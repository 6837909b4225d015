// A malformed path pattern stops the expansion with the path compiler's message.
use velmor_web::get;

#[get("/users/{id")]
async fn user() -> &'static str { "" }

#[get("/{a}/{a}")]
async fn twice() -> &'static str { "" }

fn main() {}
