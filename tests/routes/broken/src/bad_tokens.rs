use velmor_web::get;

#[get("/never-listed-either")]
pub fn never_listed_either() -> &'static str {
    "never_listed_either
}
