// What `#[get("/test")]` becomes: a unit struct and its registration. Docs
// written inside the handler's body go onto the struct as outer docs.
use velmor_web::{get, HttpResponse};

#[get("/test")]
async fn get_handler() -> HttpResponse {
    HttpResponse::Ok().finish()
}

/// Outer docs.
#[get("/docs")]
fn documented() -> &'static str {
    //! Inner docs.
    #![doc = "An inner doc attribute."]
    "docs"
}

fn main() {
    let _ = velmor_web::App::new().service(get_handler).service(documented);
}
