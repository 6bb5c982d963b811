//@ mode: run
// A received tree that the answer names twice comes back whole both times: a tree named once
// is moved out of the host's table, one named twice must not be. The inputs start with an
// attribute, as an item does, whose trees are sent differently.

use vantor_roundtrip::roundtrip_twice;

fn main() {
    let pair = roundtrip_twice!(#[doc = "x"] (stringify!(a [b] {c}), 1 + 2));
    assert_eq!(pair, [("a [b] {c}", 3), ("a [b] {c}", 3)]);
    let words = roundtrip_twice!(#[allow(unused)] { let w = vec!["x", "y"]; w.len() });
    assert_eq!(words, [2, 2]);
}
