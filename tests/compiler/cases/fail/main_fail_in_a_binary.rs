//@ features: none
//@ mode: run
//@ error: 8:1-8:16 The #[vantor::main] macro requires rt or rt-multi-thread.
//@ error: 9:19-9:19 `main` function not found in crate `main_fail_in_a_binary`
// Without a runtime feature the item under `#[vantor::main]` is dropped, so a binary has no
// `main` and rustc reports that too.

#[vantor::main]
async fn main() {}
