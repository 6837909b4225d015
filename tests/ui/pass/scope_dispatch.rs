//! `scope` end to end: prefixed paths reachable, unprefixed ones not.

use velmor_web::{get, scope, App};

#[scope("/api")]
mod api {
    use velmor_web::{get, route, routes};

    #[get("/hello", name = "api_hello")]
    pub async fn hello() -> &'static str {
        "api hello"
    }

    #[route("/multi", method = "GET", method = "PUT",)]
    pub fn multi() -> &'static str {
        "api multi"
    }

    #[routes]
    #[get("/both/a")]
    #[delete("/both/b")]
    pub fn both() -> &'static str {
        "api both"
    }

    #[velmor_web::get("/raw")]
    pub fn full_path() -> &'static str {
        "not prefixed"
    }

    pub mod nested {
        use velmor_web::get;

        #[get("/nested")]
        pub fn nested() -> &'static str {
            "nested"
        }
    }

    pub struct Thing;

    impl Thing {
        #[allow(dead_code)]
        pub fn method() -> &'static str {
            "untouched"
        }
    }

    use velmor_web::delete;
}

#[scope("")]
mod empty {
    use velmor_web::get;

    #[get("/empty")]
    pub fn empty() -> &'static str {
        "empty prefix"
    }
}

#[scope("/outer")]
mod outer {
    #[velmor_web::scope("/inner")]
    pub mod inner {
        use velmor_web::get;

        #[get("/x")]
        pub fn x() -> &'static str {
            "inner only"
        }
    }
}

#[get("/top")]
fn top() -> &'static str {
    "top"
}

fn app() -> App {
    App::new()
        .service(api::hello)
        .service(api::multi)
        .service(api::both)
        .service(api::full_path)
        .service(api::nested::nested)
        .service(empty::empty)
        .service(outer::inner::x)
        .service(top)
}

#[test]
fn prefixed_paths_are_reachable_and_unprefixed_ones_not() {
    let app = app();
    let cases: &[(&str, &str, u16, &str)] = &[
        ("GET", "/api/hello", 200, "api hello"),
        ("GET", "/hello", 404, ""),
        ("GET", "/api/multi", 200, "api multi"),
        ("PUT", "/api/multi", 200, "api multi"),
        ("GET", "/api/both/a", 200, "api both"),
        ("DELETE", "/api/both/b", 200, "api both"),
        ("GET", "/both/a", 404, ""),
        ("GET", "/raw", 200, "not prefixed"),
        ("GET", "/api/raw", 404, ""),
        ("GET", "/nested", 200, "nested"),
        ("GET", "/api/nested", 404, ""),
        ("GET", "/empty", 200, "empty prefix"),
        ("GET", "/inner/x", 200, "inner only"),
        ("GET", "/outer/inner/x", 404, ""),
        ("GET", "/top", 200, "top"),
    ];
    for &(method, path, status, body) in cases {
        let response = app.call(method, path);
        assert_eq!((response.status, response.body.as_str()), (status, body), "{} {}", method, path);
    }
    assert_eq!(api::Thing::method(), "untouched");
    assert!(app.resource_names().iter().any(|n| n == "api_hello"));
}
