fn answer() -> u32 {
    42
}

#[bench_identity::test]
fn main() {
    assert_eq!(answer(), 42);
}
