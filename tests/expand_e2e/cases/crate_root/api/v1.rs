//! A scope in a nested module file.

#[velmor_web::scope("/api/v1")]
mod routes {
    use velmor_web::get;
    use velmor_web::web::Path;

    #[get("/items/{id:\\d+}")]
    pub fn items(Path(id): Path<u32>) -> String {
        format!("item {}", id)
    }
}

pub use routes::items;
