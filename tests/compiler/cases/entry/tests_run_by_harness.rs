//@ edition: 2021 2024
//@ mode: test
//@ passed: 6
//@ failed: 3
//@ test-output: test ignored_test ... ignored
//@ test-output: deliberate failure
//@ test-output: Error: "returned an error"
// `#[vantor::test]` functions are ordinary tests: they pass and fail as their bodies say, and
// `#[should_panic]`, `#[ignore]` and a `Result` return type keep their meaning.
use vantor::runtime::{last_config, Flavor, UnhandledPanic};

mod rt_alias {
    pub use vantor::*;
}

#[vantor::test]
async fn passes() {
    assert_eq!(async { 2 }.await, 2);
}

#[vantor::test]
async fn fails() {
    assert_eq!(1, 2, "deliberate failure");
}

#[vantor::test]
#[should_panic(expected = "boom")]
async fn panics_as_expected() {
    panic!("boom");
}

#[vantor::test]
#[should_panic]
async fn should_panic_but_does_not() {}

#[vantor::test]
#[ignore]
async fn ignored_test() {
    panic!("an ignored test does not run");
}

#[vantor::test]
async fn returns_ok() -> Result<(), String> {
    Ok(())
}

#[vantor::test]
async fn returns_err() -> Result<(), String> {
    Err("returned an error".to_string())
}

#[vantor::test(start_paused = true, unhandled_panic = "shutdown_runtime")]
async fn sees_its_options() {
    let config = last_config().unwrap();
    assert_eq!(config.flavor, Flavor::CurrentThread);
    assert_eq!(config.start_paused, Some(true));
    assert_eq!(config.unhandled_panic, Some(UnhandledPanic::ShutdownRuntime));
}

#[vantor::test(flavor = "multi_thread", worker_threads = 2)]
async fn on_many_threads() {
    let config = last_config().unwrap();
    assert_eq!((config.flavor, config.worker_threads), (Flavor::MultiThread, Some(2)));
}

// The builder, the panic setting and `pin!` are all reached through the given path.
#[vantor::test(crate = "crate::rt_alias", unhandled_panic = "ignore")]
async fn through_alias() {
    assert_eq!(last_config().unwrap().unhandled_panic, Some(UnhandledPanic::Ignore));
}
