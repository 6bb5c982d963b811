//@ features: none
//@ mode: check
//@ error: 11:1-11:16 The #[vantor::test] macro requires rt or rt-multi-thread.
//@ error: 16:1-16:63 The #[vantor::test] macro requires rt or rt-multi-thread.
//@ error: 21:1-21:35 The #[vantor::test] macro requires rt or rt-multi-thread.
//@ error: 26:1-26:16 The #[vantor::test] macro requires rt or rt-multi-thread.
// Without a runtime feature `#[vantor::test]` answers one error over the whole attribute and
// nothing else: each item holds a `compile_error!` that would be reported if any of the item
// were left in the output.

#[vantor::test]
fn main() {
    compile_error!("the item of a plain fn was kept");
}

#[vantor::test(flavor = "current_thread", worker_threads = 2)]
async fn with_args() {
    compile_error!("the item of an async fn was kept");
}

#[vantor::test(not valid ,, args)]
pub struct Config {
    pub field: [u8; compile_error!("the struct was kept")],
}

#[vantor::test]
async fn main2(_x: u8) -> u8 {
    compile_error!("the item of a fn with parameters was kept")
}
