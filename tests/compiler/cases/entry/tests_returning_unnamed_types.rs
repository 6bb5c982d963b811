//@ edition: 2021 2024
//@ mode: test
//@ passed: 4
//@ failed: 2
//@ test-output: test never_returns ... FAILED
//@ test-output: gone for good
//@ test-output: test terminates_with_failure ... FAILED
//@ test-output: test terminates_with_success ... ok
// A test may return what a plain `#[test] fn` may: `!` and types that hold `impl Trait`, on
// either flavor, and passes or fails as its value says. A `-> !` test can only end by
// panicking, which fails it: rustc refuses `#[should_panic]` on any test not returning `()`.
use std::process::{ExitCode, Termination};

#[vantor::test]
async fn terminates_with_success() -> impl Termination {
    async {}.await
}

#[vantor::test]
async fn terminates_with_failure() -> impl Termination {
    ExitCode::FAILURE
}

#[vantor::test]
async fn never_returns() -> ! {
    async {}.await;
    panic!("gone for good")
}

#[vantor::test(flavor = "multi_thread")]
async fn fallible_on_many_threads() -> Result<(), impl std::fmt::Debug> {
    let parsed = async { "7".parse::<u8>() }.await;
    parsed.map(|n| assert_eq!(n, 7))
}

#[vantor::test(flavor = "multi_thread", worker_threads = 2)]
async fn nested_impl_in_a_tuple() -> Result<(), (u8, impl std::fmt::Debug)> {
    if false {
        return Err((1, "deep"));
    }
    Ok(())
}

// `!` inside the type is not the whole return type: the type is written out as before.
#[vantor::test]
async fn gives_a_diverging_fn() -> Result<(), fn() -> !> {
    Ok(())
}
