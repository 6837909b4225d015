//! String literals inside `wrap` and `guard` values reach the compiler as
//! the lexer of the compiler's own source would give them: one that holds a
//! character that changes the direction of text (written escaped in the
//! attribute, so the source itself holds none) compiles, as the
//! `text_direction_codepoint_in_literal` lint leaves a macro's tokens to the
//! macro; and the others keep their escapes and suffixes as written.
use velmor_web::{get, App};

#[get("/rtl", wrap = "::velmor_web::middleware::AddHeader::new(\"x-dir\", \"\u{202E}abc\")")]
async fn right_to_left() -> &'static str {
    "body"
}

#[get("/escapes", wrap = "::velmor_web::middleware::AddHeader::new(\"x-esc\", \"a\\tb\\u{41}\")")]
async fn escapes() -> &'static str {
    "body"
}

fn main() {
    let app = App::new().service(right_to_left).service(escapes);
    let response = app.call("GET", "/rtl");
    assert_eq!(response.status, 200);
    assert_eq!(response.header("x-dir"), Some("\u{202E}abc"));
    assert_eq!(app.call("GET", "/escapes").header("x-esc"), Some("a\tbA"));
}
