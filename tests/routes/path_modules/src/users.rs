use velmor_web::get;

pub mod profile;

#[get("/users")]
pub fn list() -> &'static str {
    "list"
}
