// A malformed path under `scope` stops with the path compiler's message.
#[velmor_web::scope("/api")]
mod api {
    #[get("/{id")]
    fn f() -> &'static str { "" }
}

fn main() {}
