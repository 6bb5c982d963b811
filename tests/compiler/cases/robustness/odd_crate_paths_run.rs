//@ mode: run
// `crate` values that are one path, however written, become exactly that path.

mod vantör {
    pub use ::vantor::*;
}

#[vantor::main(flavor = "current_thread", crate = "::vantor /* a comment is no token */")]
async fn with_comment() -> u8 {
    1
}

#[vantor::main(flavor = "current_thread", crate = "crate::vantör")]
async fn non_ascii() -> u8 {
    2
}

#[vantor::main(flavor = "current_thread", crate = r#"vantor"#)]
async fn raw_string() -> u8 {
    3
}

fn main() {
    assert_eq!(with_comment() + non_ascii() + raw_string(), 6);
}
