//! Every way a module finds its file: NAME.rs (whose modules are below
//! NAME/), NAME/mod.rs, #[path] on a module file and on an inline module,
//! and files below an inline module's directory.
use velmor_web::App;

pub mod users;
pub mod orders;
#[path = "handlers/admin_routes.rs"]
pub mod admin;
pub mod shop {
    pub mod cart;
}
#[path = "handlers"]
pub mod extra {
    pub mod reports;
}

pub fn app() -> App {
    App::new()
        .service(users::list)
        .service(users::profile::show)
        .service(orders::list)
        .service(orders::line::show)
        .service(admin::panel)
        .service(admin::audit::log)
        .service(shop::cart::view)
        .service(extra::reports::daily)
}
