#[allow(unused_imports)]
use serde_derive::Serialize;

async fn answer() -> u32 {
    42
}

#[async_attributes::main]
async fn main() {
    assert_eq!(answer().await, 42);
}
