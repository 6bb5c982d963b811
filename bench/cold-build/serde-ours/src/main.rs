#[allow(unused_imports)]
use serde_derive::Serialize;

async fn answer() -> u32 {
    42
}

#[vantor_macros::main]
async fn main() {
    assert_eq!(answer().await, 42);
}
