//! The velmor attributes under other names: aliases, grouped imports,
//! paths, a renamed crate, glob imports, `use super::*`, and handlers
//! declared inside function bodies and closures.

use velmor_web as web;
use velmor_web::get as fetch;
use velmor_web::{post as create, put, route as any_of, routes as many, App};

#[fetch("/a", name = "fetched")]
fn a() -> &'static str {
    "a"
}

#[create("/b")]
async fn b() -> &'static str {
    "b"
}

#[put("/c")]
fn c() -> &'static str {
    "c"
}

#[web::patch("/d")]
fn d() -> &'static str {
    "d"
}

#[::velmor_web::delete("/e")]
fn e() -> &'static str {
    "e"
}

#[any_of("/f", method = "GET", method = "PURGE")]
fn f() -> &'static str {
    "f"
}

// `routes` reads the method attributes below it by their own names.
#[many]
#[get("/g")]
#[head("/g")]
fn g() -> &'static str {
    "g"
}

mod globbed {
    use velmor_web::*;

    #[trace("/h")]
    pub fn h() -> &'static str {
        "h"
    }

    pub mod deeper {
        use super::*;

        #[options("/i")]
        pub fn i() -> &'static str {
            "i"
        }
    }
}

mod parent {
    use super::*;

    #[fetch("/j")]
    pub fn j() -> &'static str {
        "j"
    }
}

#[web::scope("/api")]
mod api {
    use velmor_web::get as fetch;
    use velmor_web::{get, post};

    // Rewritten by the scope: `get` and `post` by their own names.
    #[get("/k")]
    pub fn k() -> &'static str {
        "k"
    }

    #[post("/l")]
    pub fn l() -> &'static str {
        "l"
    }

    // Not rewritten: the scope knows no alias.
    #[fetch("/m")]
    pub fn m() -> &'static str {
        "m"
    }
}

fn app() -> App {
    use velmor_web::connect as tunnel;

    #[tunnel("/n")]
    fn n() -> &'static str {
        "n"
    }

    let more = || {
        #[fetch("/o")]
        fn o() -> &'static str {
            "o"
        }
        o
    };

    let app = App::new()
        .service(a)
        .service(b)
        .service(c)
        .service(d)
        .service(e)
        .service(f)
        .service(g)
        .service(globbed::h)
        .service(globbed::deeper::i)
        .service(parent::j)
        .service(api::k)
        .service(api::l)
        .service(api::m)
        .service(n);
    if true {
        #[put("/p")]
        fn p() -> &'static str {
            "p"
        }
        app.service(more()).service(p)
    } else {
        app
    }
}

#[velmor_web::test]
async fn every_handler_answers_on_its_path_and_method() {
    let app = app();
    let cases: &[(&str, &str, u16, &str)] = &[
        ("GET", "/a", 200, "a"),
        ("POST", "/b", 200, "b"),
        ("PUT", "/c", 200, "c"),
        ("PATCH", "/d", 200, "d"),
        ("DELETE", "/e", 200, "e"),
        ("PURGE", "/f", 200, "f"),
        ("GET", "/g", 200, "g"),
        ("HEAD", "/g", 200, "g"),
        ("TRACE", "/h", 200, "h"),
        ("OPTIONS", "/i", 200, "i"),
        ("GET", "/j", 200, "j"),
        ("GET", "/api/k", 200, "k"),
        ("POST", "/api/l", 200, "l"),
        ("GET", "/m", 200, "m"),
        ("GET", "/api/m", 404, ""),
        ("CONNECT", "/n", 200, "n"),
        ("GET", "/o", 200, "o"),
        ("PUT", "/p", 200, "p"),
        ("GET", "/b", 405, ""),
    ];
    for &(method, path, status, body) in cases {
        let response = app.call(method, path);
        assert_eq!((response.status, response.body.as_str()), (status, body), "{} {}", method, path);
    }
    assert_eq!(app.resource_names()[0], "fetched");
}

mod runtime {
    use velmor_web::test as velmor_test;

    #[velmor_test]
    async fn an_aliased_test_attribute_runs_on_the_runtime() {
        assert_eq!(async { 1 }.await, 1);
    }

    // The built-in test attribute stays as it is.
    #[test]
    fn a_plain_test() {}
}
