// The derive is only imported: its expansion names the `serde` crate, which the Debian sources
// here do not include; building serde_derive and its syn is what this program stands for.
#[allow(unused_imports)]
use serde_derive::Serialize;

fn main() {
    assert_eq!(6 * 7, 42);
}
