//@ features: rt
//@ edition: 2021 2024
//@ mode: test
//@ error: 13:1-13:16 The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is disabled.
//@ error: 16:1-16:36 The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is disabled.
//@ error: 19:1-19:62 The runtime flavor `multi_thread` requires the `rt-multi-thread` feature.
//@ error: 22:1-22:41 The runtime flavor `multi_thread` requires the `rt-multi-thread` feature.
//@ error: 25:33-25:34 The `worker_threads` option requires the `multi_thread` runtime flavor. Use `#[vantor::test(flavor = "multi_thread")]`
// Without `rt-multi-thread` the attributes are `main_rt` and `test_rt`: the multi-thread flavor,
// chosen or by default, is refused at the attribute before any option is looked at, and the
// messages name `vantor::main` and `vantor::test` as written. The fallbacks stay callable.

#[vantor::main]
async fn main() {}

#[vantor::main(worker_threads = 2)]
async fn workers_by_default() {}

#[vantor::test(flavor = "multi_thread", start_paused = true)]
async fn test_on_many_threads() {}

#[vantor::main(flavor = "multi_thread")]
async fn chosen_many_threads() {}

#[vantor::test(worker_threads = 3)]
async fn test_with_workers() {}

// These two are fine.
#[vantor::main(flavor = "current_thread")]
async fn current() -> u8 {
    1
}

#[vantor::test]
async fn plain_test() {}

#[std::prelude::v1::test]
fn callers() {
    main();
    workers_by_default();
    test_on_many_threads();
    chosen_many_threads();
    test_with_workers();
    plain_test();
    assert_eq!(current(), 1);
}
