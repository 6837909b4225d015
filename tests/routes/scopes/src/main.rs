//! Scopes: the prefix joins the paths of the module's own functions, as the
//! macro joins it, and nothing below.
use velmor_web::{get, scope, App};

#[get("/")]
fn index() -> &'static str {
    "index"
}

#[scope("/api")]
mod api {
    use velmor_web::{get, post, route, routes, scope};

    #[get("/status")]
    pub fn status() -> &'static str {
        "status"
    }

    // Every method attribute under `routes` is joined.
    #[routes]
    #[get("/items")]
    #[post("/items/new", name = "new_item")]
    pub fn items() -> &'static str {
        "items"
    }

    #[route("/ping", method = "GET", method = "HEAD")]
    pub fn ping() -> &'static str {
        "ping"
    }

    // The macro joins attributes written as one name only.
    #[velmor_web::get("/raw")]
    pub fn raw() -> &'static str {
        "raw"
    }

    // A module without a scope of its own keeps its paths.
    pub mod plain {
        use velmor_web::get;

        #[get("/plain")]
        pub fn plain() -> &'static str {
            "plain"
        }
    }

    // Nested scopes do not add up: `/v2/status`, not `/api/v2/status`.
    #[scope("/v2")]
    pub mod v2 {
        use velmor_web::get;

        #[get("/status")]
        pub fn status() -> &'static str {
            "status"
        }
    }
}

// An empty prefix joins nothing; a path without a leading slash is joined
// as it is.
#[scope("")]
mod empty {
    use velmor_web::get;

    #[get("/empty")]
    pub fn empty() -> &'static str {
        "empty"
    }
}

#[scope("/glued")]
mod glued {
    use velmor_web::get;

    #[get("on")]
    pub fn on() -> &'static str {
        "on"
    }
}

fn app() -> App {
    App::new()
        .service(index)
        .service(api::status)
        .service(api::items)
        .service(api::ping)
        .service(api::raw)
        .service(api::plain::plain)
        .service(api::v2::status)
        .service(empty::empty)
        .service(glued::on)
}

fn main() {
    let _ = app();
}
