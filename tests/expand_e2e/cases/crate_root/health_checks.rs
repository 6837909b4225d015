use velmor_web::head;

#[head("/health")]
pub fn live() -> velmor_web::HttpResponse {
    velmor_web::HttpResponse::Ok().insert_header(("x-health", "ok")).finish()
}
