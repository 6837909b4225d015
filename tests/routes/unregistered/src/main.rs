//! Handlers that nothing registers, and the ways a registration names one:
//! through `use` items (by path), or where they cannot be followed, by its
//! name.
use velmor_web::{get, App};

mod handlers {
    use velmor_web::{get, post};

    #[get("/list")]
    pub fn list() -> &'static str {
        "list"
    }

    #[post("/create")]
    pub fn create() -> &'static str {
        "create"
    }

    // Nothing registers it.
    #[get("/forgotten")]
    pub fn forgotten() -> &'static str {
        "forgotten"
    }

    pub mod nested {
        use velmor_web::get;

        #[get("/nested")]
        pub fn nested() -> &'static str {
            "nested"
        }
    }
}

use handlers::create as make;
use handlers::nested::*;

#[get("/")]
fn index() -> &'static str {
    "index"
}

// Nothing registers it either: a function of the same name elsewhere is
// not it.
#[get("/orphan")]
fn orphan() -> &'static str {
    "orphan"
}

mod other {
    pub fn orphan() {}
}

// A function body's own `use` items are not followed: the handler is
// found by its name.
fn by_name(app: App) -> App {
    use handlers::list;
    app.service(list)
}

fn app() -> App {
    other::orphan();
    by_name(App::new().service(index).service(make).service(nested))
}

fn main() {
    let _ = app();
}
