// `#[velmor_web::test]` makes async tests that the harness runs; a main
// returning a Result keeps its return type.
#[velmor_web::test]
async fn async_test_runs() {
    let value = async { 40 }.await + 2;
    assert_eq!(value, 42);
}

#[velmor_web::test]
async fn async_test_may_return_a_result() -> Result<(), String> {
    let text = async { "7" }.await;
    let n: u32 = text.parse().map_err(|_| "not a number".to_string())?;
    assert_eq!(n, 7);
    Ok(())
}

#[velmor_web::rt::test(system = "::velmor_web::rt::System")]
async fn runtime_attribute_written_directly() {
    assert_eq!(async { "direct" }.await, "direct");
}
