//@ edition: 2018
//@ mode: test
//@ passed: 3
//@ failed: 1
// The attributes under edition 2018.
use vantor::runtime::{last_config, Flavor};

#[vantor::main(flavor = "current_thread")]
async fn doubled(n: u32) -> u32 {
    if n == 0 {
        return 0;
    }
    n * 2
}

#[vantor::test]
async fn current_thread_by_default() {
    assert_eq!(last_config().unwrap().flavor, Flavor::CurrentThread);
    assert_eq!(doubled(21), 42);
}

#[vantor::test(flavor = "multi_thread")]
async fn many_threads() -> Result<(), std::num::ParseIntError> {
    let n: u32 = "7".parse()?;
    assert_eq!(n, 7);
    Ok(())
}

#[vantor::test]
#[should_panic(expected = "expected")]
async fn panics() {
    panic!("expected");
}

#[vantor::test]
async fn fails() {
    assert!(false, "fails under 2018");
}
