//@ mode: check
//@ error: 11:25-11:34 No such runtime flavor `a"b\c`. The runtime flavors are `current_thread` and `multi_thread`.
//@ error: 14:51-14:68 Failed to parse value of `crate` as path: "x; fn evil() {}"
//@ error: 17:51-17:62 Failed to parse value of `crate` as path: "x::y as z"
//@ error: 20:51-20:53 Failed to parse value of `crate` as path: ""
//@ error: 23:61-23:86 No such unhandled panic behavior `"}); fn evil() {} ({"`. The unhandled panic behaviors are `ignore` and `shutdown_runtime`.
// User text quoted in a message stays inside its string literal, and a `crate` value that is
// not exactly one path is refused: nothing of it reaches the program. Each function still
// expands, so the calls below type-check.

#[vantor::main(flavor = "a\"b\\c")]
pub async fn quoted_flavor() {}

#[vantor::main(flavor = "current_thread", crate = "x; fn evil() {}")]
pub async fn item_in_crate() {}

#[vantor::main(flavor = "current_thread", crate = "x::y as z")]
pub async fn rename_in_crate() {}

#[vantor::main(flavor = "current_thread", crate = "")]
pub async fn empty_crate() {}

#[vantor::main(flavor = "current_thread", unhandled_panic = "\"}); fn evil() {} ({\"")]
pub async fn quoted_panic_behavior() {}

pub fn all_expanded() {
    let _: fn() = quoted_flavor;
    let _: fn() = item_in_crate;
    let _: fn() = rename_in_crate;
    let _: fn() = empty_crate;
    let _: fn() = quoted_panic_behavior;
}

// Had anything of the texts above become tokens, this would clash with it.
pub fn evil() {}
