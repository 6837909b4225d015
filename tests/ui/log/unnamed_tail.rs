// The path compiler's warning of a tail without a name, as `cargo build`
// shows it when RUST_LOG=warn is set: with where the macro was called.
use velmor_web::{get, scope};

/// Matches only the empty path (the text after the last capture is dropped).
#[get("/files/*")]
async fn files() -> &'static str {
    "files"
}

#[scope("/api")]
mod api {
    use velmor_web::get;

    #[get("/static/{name}/*")]
    pub async fn assets() -> &'static str {
        "assets"
    }
}

fn main() {
    let _ = velmor_web::App::new().service(files).service(api::assets);
}
