//! An application over several files: handlers in modules of their own,
//! registered by a function of each module through `use` items and glob
//! imports, one mistake of each kind among them.
mod api;
mod health;

use velmor_web::App;

fn app() -> App {
    let app = App::new().service(health::live).service(health::ready);
    api::register(app)
}

#[velmor_web::main]
async fn main() {
    let _ = app();
}

#[cfg(test)]
mod tests {
    use super::*;

    // A second application, in a test: what it registers is registered.
    #[velmor_web::test]
    async fn ready_alone() {
        let app = App::new().service(health::ready);
        assert_eq!(app.call("GET", "/ready").status, 200);
    }
}
