//@ features: rt
//@ edition: 2021 2024
//@ mode: test
//@ passed: 3
//@ failed: 0
// Under `rt` alone, current-thread uses work and build the runtime they ask for.
use vantor::runtime::{last_config, Flavor, UnhandledPanic};

#[vantor::test]
async fn test_defaults_to_current_thread() {
    let config = last_config().unwrap();
    assert_eq!(config.flavor, Flavor::CurrentThread);
    assert_eq!((config.start_paused, config.unhandled_panic), (None, None));
}

#[vantor::test(start_paused = true, unhandled_panic = "shutdown_runtime")]
async fn test_with_current_thread_options() {
    let config = last_config().unwrap();
    assert_eq!(config.start_paused, Some(true));
    assert_eq!(config.unhandled_panic, Some(UnhandledPanic::ShutdownRuntime));
}

#[vantor::main(flavor = "current_thread")]
async fn current() -> Flavor {
    last_config().unwrap().flavor
}

#[test]
fn main_with_current_thread() {
    assert_eq!(current(), Flavor::CurrentThread);
}
