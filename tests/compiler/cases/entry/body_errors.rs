//@ edition: 2021 2024
//@ mode: check
//@ error: 12:22-12:29 mismatched types
//@ error: 18:5-18:21 cannot find function `undefined_helper` in this scope
//@ error: 25:5-25:19 mismatched types
//@ error: 28:24-28:41 cannot find module or crate `no_such_runtime` in this scope
// Faults in the body, and an unknown runtime path, are the compiler's to report: they land on
// the user's own tokens, not on the attribute or on generated code.

#[vantor::main(flavor = "current_thread")]
async fn wrong_binding() -> u32 {
    let count: u32 = "seven";
    count
}

#[vantor::main]
async fn unknown_name() {
    undefined_helper().await;
}

// The tail value's type is checked against the return type at the tail itself.
#[vantor::main]
async fn wrong_tail() -> u32 {
    let _ = 1;
    "not a number"
}

#[vantor::main(crate = "no_such_runtime")]
async fn unknown_runtime() {}
