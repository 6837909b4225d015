// What `main` becomes: the framework's runtime attribute, expanded in turn.
#[velmor_web::main]
async fn main() {
    println!("hello");
}
