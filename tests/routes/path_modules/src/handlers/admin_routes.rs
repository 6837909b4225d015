// Read through #[path]: its own modules are beside it, as for a mod.rs.
use velmor_web::get;

pub mod audit;

#[get("/admin")]
pub fn panel() -> &'static str {
    "panel"
}
