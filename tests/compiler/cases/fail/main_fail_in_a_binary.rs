//@ features: none
//@ mode: run
//@ error: 7:1-7:16 The #[vantor::main] macro requires rt or rt-multi-thread.
//@ error: 8:19-8:19 `main` function not found in crate `main_fail_in_a_binary`
// Without a runtime feature the item under `#[vantor::main]` is dropped, so a binary has no
// `main` and rustc reports that too.

#[vantor::main]
async fn main() {}
