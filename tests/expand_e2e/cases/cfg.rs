//! Handlers that a `cfg` rules out. The compiler removes such an item before
//! it expands the route attribute on it, wherever the cfg stands among the
//! attributes, so the expansion must leave nothing of it behind. Each
//! handler below has a twin of the same name that is ruled out, so that a
//! struct or impl left of the one clashes with the other's. The cfg comes
//! before the route attribute, after it, or from a `cfg_attr`, whose other
//! attributes are the handler's own (an `#[inline]` on the struct would not
//! compile).

use velmor_web::{get, post, routes, scope, App};

#[cfg(any())]
#[get("/a")]
fn a() -> &'static str {
    "ruled out"
}

#[cfg(all())]
#[get("/a")]
fn a() -> &'static str {
    "a"
}

#[get("/b")]
#[cfg(debug_assertions)]
fn b() -> &'static str {
    "b"
}

#[get("/b")]
#[cfg(not(debug_assertions))]
fn b() -> &'static str {
    "ruled out"
}

#[cfg_attr(all(), inline, cfg(any()))]
#[post("/c")]
fn c() -> &'static str {
    "ruled out"
}

#[cfg_attr(any(), cfg(any()))]
#[cfg_attr(all(), inline, cfg_attr(all(), cfg(all())))]
#[post("/c")]
fn c() -> &'static str {
    "c"
}

#[cfg(any())]
#[routes]
#[get("/d")]
#[post("/d")]
fn d() -> &'static str {
    "ruled out"
}

#[routes]
#[get("/d")]
fn d() -> &'static str {
    "d"
}

#[scope("/api")]
mod api {
    use velmor_web::get;

    #[cfg(any())]
    #[get("/e")]
    pub fn e() -> &'static str {
        "ruled out"
    }

    #[get("/e")]
    #[cfg(test)]
    pub fn e() -> &'static str {
        "e"
    }
}

fn app() -> App {
    #[cfg(any())]
    #[get("/f")]
    fn f() -> &'static str {
        "ruled out"
    }

    #[get("/f")]
    fn f() -> &'static str {
        "f"
    }

    App::new().service(a).service(b).service(c).service(d).service(api::e).service(f)
}

#[velmor_web::test]
async fn only_the_handlers_kept_answer() {
    let app = app();
    let cases: &[(&str, &str, u16, &str)] = &[
        ("GET", "/a", 200, "a"),
        ("GET", "/b", 200, "b"),
        ("POST", "/c", 200, "c"),
        ("GET", "/d", 200, "d"),
        ("POST", "/d", 405, ""),
        ("GET", "/api/e", 200, "e"),
        ("GET", "/f", 200, "f"),
    ];
    for &(method, path, status, body) in cases {
        let response = app.call(method, path);
        assert_eq!((response.status, response.body.as_str()), (status, body), "{} {}", method, path);
    }
    assert_eq!(app.resource_names().len(), 6);
}
