// vantor-expand: --spans
// `crate = "..."` replaces `vantor` in all three places it is used (the builder, the
// `UnhandledPanic` path and `pin!`), every token of the path at the string literal.
#[vantor::test(crate = "::my_rt::inner", unhandled_panic = "ignore")]
async fn uses_renamed_runtime() {
    assert!(true);
}

#[vantor::main(crate = "rt")]
async fn main() {
    go().await;
}
