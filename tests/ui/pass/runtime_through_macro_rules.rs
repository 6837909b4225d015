// Items built by a `macro_rules!` reach the attributes with invisible
// groups around their fragments; the core hands them back untouched.
macro_rules! async_test {
    ($name:ident, $value:expr, $body:block) => {
        #[velmor_web::test]
        async fn $name() {
            let value: u32 = $value;
            assert_eq!(value, async $body.await);
        }
    };
}

async_test!(expression_fragment, 2 + 3, { 5 });
async_test!(raw_identifier_and_lifetime, { let r#type: &'static str = "ab"; r#type.len() as u32 }, { 2 });

macro_rules! with_block {
    ($body:block) => {
        #[velmor_web::test]
        async fn block_fragment() $body
    };
}

with_block!({
    assert_eq!(async { 'x' }.await, 'x');
});
