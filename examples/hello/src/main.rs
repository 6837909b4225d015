//! A small application: registers a few handlers and prints what some
//! requests get.

use velmor_web::guard;
use velmor_web::middleware;
use velmor_web::web::Path;
use velmor_web::{App, HttpRequest, HttpResponse, Resource};

async fn hello() -> &'static str {
    "hello"
}

async fn user(Path(id): Path<u32>) -> HttpResponse {
    HttpResponse::Ok().body(format!("user {}", id))
}

fn file(req: HttpRequest) -> String {
    format!("file {}", req.match_info().get("path").unwrap_or(""))
}

fn app() -> App {
    App::new()
        .service(Resource::new("/").name("hello").guard(guard::Get()).to(hello))
        .service(
            Resource::new("/users/{id}")
                .name("user")
                .guard(guard::Get())
                .wrap(middleware::AddHeader::new("x-powered-by", "velmor"))
                .to(user),
        )
        .service(Resource::new("/files/{path}*").name("file").guard(guard::Get()).to(file))
}

#[velmor_web::main]
async fn main() {
    let app = app();
    for (method, path) in [("GET", "/"), ("GET", "/users/42"), ("GET", "/files/a/b.txt"), ("POST", "/"), ("GET", "/nowhere")] {
        let response = app.call(method, path);
        println!("{} {} -> {} {:?}", method, path, response.status, response.body);
    }
}
