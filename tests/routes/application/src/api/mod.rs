use velmor_web::App;

mod users;
pub use users::*;

#[velmor_web::scope("/api/v1")]
pub mod v1 {
    use velmor_web::{get, post};

    #[get("/items")]
    pub fn items() -> &'static str {
        "items"
    }

    #[post("/items")]
    pub fn add_item() -> &'static str {
        "add_item"
    }

    // The same as `items`, registered after it.
    #[get("/items", name = "items_again")]
    pub fn items_again() -> &'static str {
        "items_again"
    }
}

pub fn register(app: App) -> App {
    use self::v1::{add_item, items};
    let app = app.service(items).service(add_item).service(v1::items_again);
    app.service(show).service(me).service(crate::api::users::by_name)
}
