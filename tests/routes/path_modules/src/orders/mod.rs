use velmor_web::get;

pub mod line;

#[get("/orders")]
pub fn list() -> &'static str {
    "list"
}
