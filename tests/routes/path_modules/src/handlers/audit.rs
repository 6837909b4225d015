use velmor_web::get;

#[get("/admin/audit")]
pub fn log() -> &'static str {
    "log"
}
