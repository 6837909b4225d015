// What `#[get("/test")]` becomes: a unit struct and its registration.
use velmor_web::{get, HttpResponse};

#[get("/test")]
async fn get_handler() -> HttpResponse {
    HttpResponse::Ok().finish()
}

fn main() {
    let _ = velmor_web::App::new().service(get_handler);
}
