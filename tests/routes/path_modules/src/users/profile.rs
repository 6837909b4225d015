use velmor_web::get;

#[get("/users/{id}/profile")]
pub fn show() -> &'static str {
    "show"
}
