use velmor_web::get;

#[get("/orders/{id}/lines/{line}")]
pub fn show() -> &'static str {
    "show"
}
