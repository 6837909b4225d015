// A route attribute without its path: the core reports two errors at the
// attribute, and the handler itself still compiles.
#[velmor_web::get]
async fn index() -> &'static str {
    "index"
}

fn main() {}
