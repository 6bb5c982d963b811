//! A small program under the stand-in runtime: `#[vantor::main]` turns `async fn main` into an
//! ordinary `main` that builds a runtime and blocks on the body.
//!
//! The two lints below would fire on the generated code if it did not allow them itself;
//! `check-lints.sh` runs clippy on this program and fails on any warning.
#![warn(clippy::expect_used, clippy::diverging_sub_expression)]

async fn greeting() -> &'static str {
    "hello from vantor"
}

#[vantor::main]
async fn main() {
    println!("{}", greeting().await);
}

#[cfg(test)]
mod tests {
    #[vantor::test]
    async fn greets() {
        assert_eq!(super::greeting().await, "hello from vantor");
    }
}
