// A binary of its own ([[bin]] with a path): its modules are beside it.
use velmor_web::App;

mod tools;

fn main() {
    let _ = App::new().service(tools::reindex);
}
