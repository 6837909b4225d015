//! Dispatch through the stand-in: handlers, extractors, guards, wrappers,
//! and a factory written the way the route macros write it.

use velmor_web::dev::{AppService, HttpServiceFactory};
use velmor_web::guard::{self, GuardContext};
use velmor_web::http::Method;
use velmor_web::middleware::{self, AddHeader};
use velmor_web::web::Path;
use velmor_web::{App, HttpRequest, HttpResponse, Request, Resource, Responder};

fn sync_text() -> &'static str {
    "sync"
}

async fn async_response() -> HttpResponse {
    HttpResponse::Created().insert_header(("x-kind", "async")).body("async")
}

fn owned_string() -> String {
    "owned".to_string()
}

async fn one_capture(Path(id): Path<u32>) -> String {
    format!("id={}", id)
}

fn two_captures(Path((org, repo)): Path<(String, String)>) -> String {
    format!("{}/{}", org, repo)
}

fn request_and_path(req: HttpRequest, Path(name): Path<String>) -> String {
    format!("{} {} {}", req.method(), req.path(), name)
}

#[test]
fn handlers_and_extractors() {
    let app = App::new()
        .service(Resource::new("/sync").to(sync_text))
        .service(Resource::new("/async").to(async_response))
        .service(Resource::new("/owned").to(owned_string))
        .service(Resource::new("/users/{id}").to(one_capture))
        .service(Resource::new("/repos/{org}/{repo}").to(two_captures))
        .service(Resource::new("/hello/{name}").to(request_and_path))
        .service(Resource::new("/closure").to(|| async { "closure" }));
    let cases: &[(&str, &str, u16, &str)] = &[
        ("GET", "/sync", 200, "sync"),
        ("GET", "/async", 201, "async"),
        ("GET", "/owned", 200, "owned"),
        ("GET", "/users/42", 200, "id=42"),
        ("GET", "/users/abc", 404, "cannot convert capture `id` = `abc`"),
        ("GET", "/repos/velmor/web", 200, "velmor/web"),
        ("PUT", "/hello/ann", 200, "PUT /hello/ann ann"),
        ("GET", "/closure", 200, "closure"),
    ];
    for &(method, path, status, body) in cases {
        let response = app.call(method, path);
        assert_eq!((response.status, response.body.as_str()), (status, body), "{} {}", method, path);
    }
    assert_eq!(app.call("GET", "/async").header("x-kind"), Some("async"));
}

fn beta_header(ctx: &GuardContext) -> bool {
    ctx.header("x-beta") == Some("1")
}

#[test]
fn guards_not_found_and_method_not_allowed() {
    let custom = || guard::Method(Method::from_bytes(b"PURGE").unwrap());
    let app = App::new()
        .service(Resource::new("/a").guard(guard::Get()).to(|| "get a"))
        .service(Resource::new("/a").guard(guard::Post()).to(|| "post a"))
        .service(Resource::new("/multi").guard(guard::Any(guard::Put()).or(custom()).or(guard::Patch())).to(|| "multi"))
        .service(Resource::new("/beta").guard(guard::Get()).guard(guard::fn_guard(beta_header)).to(|| "beta"))
        .service(Resource::new("/beta").to(|| "stable"));
    let cases: &[(&str, &str, &[(&str, &str)], u16, &str)] = &[
        ("GET", "/a", &[], 200, "get a"),
        ("POST", "/a", &[], 200, "post a"),
        ("DELETE", "/a", &[], 405, ""),
        ("PUT", "/multi", &[], 200, "multi"),
        ("PURGE", "/multi", &[], 200, "multi"),
        ("PATCH", "/multi", &[], 200, "multi"),
        ("GET", "/multi", &[], 405, ""),
        ("GET", "/beta", &[("X-Beta", "1")], 200, "beta"),
        ("GET", "/beta", &[], 200, "stable"),
        ("GET", "/missing", &[], 404, ""),
        ("BAD METHOD", "/a", &[], 400, "invalid method `BAD METHOD`"),
    ];
    for &(method, path, headers, status, body) in cases {
        let request = headers.iter().fold(Request::new(method, path), |r, (n, v)| r.header(n, v));
        let response = app.send(request);
        assert_eq!((response.status, response.body.as_str()), (status, body), "{} {} {:?}", method, path, headers);
    }
}

#[test]
fn first_wrap_is_innermost() {
    let mark = |tag: &'static str| {
        middleware::from_fn(move |req, next| {
            let mut response = next(req);
            response.append_header("x-order", tag);
            response
        })
    };
    let app = App::new().service(
        Resource::new("/")
            .wrap(mark("first"))
            .wrap(mark("second"))
            .wrap(AddHeader::new("x-extra", "yes"))
            .wrap(middleware::Logger::default())
            .to(|| "wrapped"),
    );
    let response = app.call("GET", "/");
    assert_eq!(response.body, "wrapped");
    // Responses travel outwards: the innermost wrapper touches them first.
    assert_eq!(response.header_values("x-order"), ["first", "second"]);
    assert_eq!(response.header("x-extra"), Some("yes"));
}

#[test]
fn a_wrapper_can_answer_without_the_handler() {
    let deny = middleware::from_fn(|req, next| {
        if req.header("authorization").is_none() {
            return HttpResponse::build(401).body("denied");
        }
        next(req)
    });
    let app = App::new().service(Resource::new("/secret").wrap(deny).to(|| "secret"));
    assert_eq!(app.call("GET", "/secret").status, 401);
    assert_eq!(app.send(Request::new("GET", "/secret").header("Authorization", "x")).body, "secret");
}

// The shape of what `#[get("/items/{id}", name = "item")]` expands to.
#[allow(non_camel_case_types, missing_docs)]
pub struct item;

impl ::velmor_web::dev::HttpServiceFactory for item {
    fn register(self, __config: &mut velmor_web::dev::AppService) {
        async fn item(Path(id): Path<String>) -> impl Responder {
            format!("item {}", id)
        }
        let __resource =
            ::velmor_web::Resource::new("/items/{id}")
                .name("item")
                .guard(::velmor_web::guard::Any(::velmor_web::guard::Get()).or(::velmor_web::guard::Method(
                    ::velmor_web::http::Method::from_bytes("CUSTOM".as_bytes()).unwrap(),
                )))
                .guard(::velmor_web::guard::fn_guard(beta_header))
                .wrap(AddHeader::new("x-item", "1"))
                .to(item);
        ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);
        let __resource = ::velmor_web::Resource::new("/items").name("items").guard(::velmor_web::guard::Get()).to(item);
        ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);
    }
}

#[test]
fn generated_style_factory_registers_its_resources() {
    let app = App::new().service(item);
    assert_eq!(app.resource_names(), ["item", "items"]);
    let beta = |method: &str| app.send(Request::new(method, "/items/7").header("x-beta", "1"));
    assert_eq!(beta("GET").body, "item 7");
    assert_eq!(beta("CUSTOM").header("x-item"), Some("1"));
    assert_eq!(app.call("GET", "/items/7").status, 405);
    // `/items` has no capture, so the extractor refuses.
    assert_eq!(app.call("GET", "/items").status, 404);
}

struct Pair;

impl HttpServiceFactory for Pair {
    fn register(self, config: &mut AppService) {
        config.add(Resource::new("/one").name("one").to(|| "1"));
        config.add(Resource::new("/two").to(|| "2"));
    }
}

#[test]
fn resource_names_in_registration_order() {
    let app = App::new().service(Resource::new("/z").name("z").to(|| "")).service(Pair);
    assert_eq!(app.resource_names(), ["z", "one"]);
}

#[test]
#[should_panic(expected = "malformed dynamic segment")]
fn malformed_pattern_panics_with_the_compiler_message() {
    let _ = Resource::new("/users/{id");
}

#[velmor_web::test]
async fn runtime_test_attribute_runs_async_tests() {
    let value = async { 20 }.await + 1;
    assert_eq!(value, 21);
}
