//! `scope` on a module holding items of unstable syntax, configured out:
//! specialization's `default` items and `macro` definitions (declarative
//! macros 2.0). The compiler parses them before it strips `cfg`, so the
//! module compiles on stable, and so must the macro's reading of it.

use velmor_web::{scope, App};

pub trait Describe {
    fn describe(&self) -> &'static str;
}

#[scope("/api")]
mod api {
    use velmor_web::get;

    #[cfg(feature = "nightly")]
    impl<T> super::Describe for T {
        default fn describe(&self) -> &'static str {
            "anything"
        }
        default type Output = u8;
        default const KIND: u8 = 0;
    }

    #[cfg(feature = "nightly")]
    default impl<T: Clone> super::Describe for Vec<T> {}

    #[cfg(feature = "nightly")]
    pub macro twice($e:expr) {
        ($e, $e)
    }

    #[cfg(feature = "nightly")]
    macro plain {
        () => {}
    }

    #[cfg(feature = "nightly")]
    pub fn attempt() -> Result<u8, ()> {
        try { 1 }
    }

    #[get("/hello")]
    pub fn hello() -> &'static str {
        "hello"
    }
}

#[test]
fn the_stable_items_are_served() {
    let app = App::new().service(api::hello);
    assert_eq!(app.call("GET", "/api/hello").body, "hello");
    assert_eq!(app.call("GET", "/hello").status, 404);
}
