use shop_lib::users;
use velmor_web::{get, App};

#[get("/version")]
fn version() -> &'static str {
    "version"
}

fn main() {
    // The library's handlers, through its name and through a `use` item.
    let _ = App::new().service(version).service(users::list).service(shop_lib::orders::list);
    let _ = shop_lib::app();
}
