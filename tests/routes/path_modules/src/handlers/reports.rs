use velmor_web::get;

#[get("/reports/daily")]
pub fn daily() -> &'static str {
    "daily"
}
