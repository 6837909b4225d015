// `#[velmor_web::main]` runs an async main on the runtime system; the
// handlers are registered by hand and called through the test dispatch.
use velmor_web::web::Path;
use velmor_web::{guard, App, HttpResponse, Resource};

async fn hello() -> &'static str {
    "hello"
}

async fn user(Path(id): Path<u32>) -> HttpResponse {
    HttpResponse::Ok().body(format!("user {}", id))
}

#[velmor_web::main]
async fn main() {
    let app = App::new()
        .service(Resource::new("/").name("hello").guard(guard::Get()).to(hello))
        .service(Resource::new("/users/{id}").name("user").guard(guard::Get()).to(user));
    let ready = async { 1 }.await;
    assert_eq!(ready, 1);
    let response = app.call("GET", "/");
    assert_eq!((response.status, response.body.as_str()), (200, "hello"));
    let response = app.call("GET", "/users/42");
    assert_eq!((response.status, response.body.as_str()), (200, "user 42"));
    assert_eq!(app.call("POST", "/").status, 405);
    assert_eq!(app.resource_names(), ["hello", "user"]);
}
