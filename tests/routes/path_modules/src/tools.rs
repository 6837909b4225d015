use velmor_web::post;

#[post("/reindex")]
pub fn reindex() -> &'static str {
    "reindex"
}
