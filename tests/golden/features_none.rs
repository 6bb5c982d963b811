// vantor-expand: --features none --spans
// Without runtime features every use is answered by one error at the call site and the item is
// gone; the `_rt` forms still mean themselves.
#[vantor::main(flavor = "current_thread")]
async fn main() {}

#[vantor::test]
async fn t() {}

#[vantor::test_rt]
async fn still_a_test() {}
