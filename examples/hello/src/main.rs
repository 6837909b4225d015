//! A small application: a few handlers registered by the route macros and
//! one by hand, and what some requests get.

use velmor_web::web::Path;
use velmor_web::{get, route, App, HttpRequest, HttpResponse, Resource};

#[get("/")]
async fn hello() -> &'static str {
    "hello"
}

#[get("/users/{id}", name = "user", wrap = "velmor_web::middleware::AddHeader::new(\"x-powered-by\", \"velmor\")")]
async fn user(Path(id): Path<u32>) -> HttpResponse {
    HttpResponse::Ok().body(format!("user {}", id))
}

#[route("/items", method = "GET", method = "PUT")]
async fn items(req: HttpRequest) -> String {
    format!("items via {}", req.method())
}

fn file(req: HttpRequest) -> String {
    format!("file {}", req.match_info().get("path").unwrap_or(""))
}

fn app() -> App {
    App::new()
        .service(hello)
        .service(user)
        .service(items)
        .service(Resource::new("/files/{path}*").name("file").guard(velmor_web::guard::Get()).to(file))
}

#[velmor_web::main]
async fn main() {
    let app = app();
    let requests = [
        ("GET", "/"),
        ("GET", "/users/42"),
        ("PUT", "/items"),
        ("GET", "/files/a/b.txt"),
        ("POST", "/"),
        ("GET", "/nowhere"),
    ];
    for (method, path) in requests {
        let response = app.call(method, path);
        println!("{} {} -> {} {:?}", method, path, response.status, response.body);
    }
    println!("resources: {:?}", app.resource_names());
}
