// A main with attributes, a return type and `?` inside the async body.
#[velmor_web::main]
#[allow(unused_mut)]
async fn main() -> Result<(), std::num::ParseIntError> {
    let mut n: i32 = async { "12" }.await.parse()?;
    assert_eq!(n, 12);
    Ok(())
}
