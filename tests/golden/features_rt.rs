// vantor-expand: --features rt --spans
// With only `rt`, `#[vantor::main]` is `main_rt`: its default multi-thread flavor is refused at
// the call site and the function expands with the fallback. An explicit current-thread flavor
// expands normally; `#[vantor::test]` is `test_rt` and defaults to the current thread.
#[vantor::main]
async fn main() {}

#[vantor::main(flavor = "current_thread")]
async fn current() {}

#[vantor::test]
async fn t() {}
