// The framework's own runtime attribute needs to be told its system type.
#[velmor_web::rt::main]
async fn main() {}
