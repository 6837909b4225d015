use velmor_web::get;

#[get("/never-listed")]
pub fn never_listed() -> &'static str {
    "never_listed"
}

pub fn broken(x) -> u8 {
    0
}
