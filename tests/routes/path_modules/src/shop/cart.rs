use velmor_web::get;

#[get("/cart")]
pub fn view() -> &'static str {
    "view"
}
