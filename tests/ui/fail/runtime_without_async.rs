// The runtime attribute needs an async function.
#[velmor_web::main]
fn main() {}
