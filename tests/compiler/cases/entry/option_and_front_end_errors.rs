//@ edition: 2021 2024
//@ mode: test
//@ error: 20:60-20:61 The `worker_threads` option requires the `multi_thread` runtime flavor. Use `#[vantor::main(flavor = "multi_thread")]`
//@ error: 24:31-24:36 The `start_paused` option requires the `current_thread` runtime flavor. Use `#[vantor::main(flavor = "current_thread")]`
//@ error: 27:34-27:42 The `unhandled_panic` option requires the `current_thread` runtime flavor. Use `#[vantor::main(flavor = "current_thread")]`
//@ error: 31:33-31:34 The `worker_threads` option requires the `multi_thread` runtime flavor. Use `#[vantor::test(flavor = "multi_thread")]`
//@ error: 35:56-35:60 The `start_paused` option requires the `current_thread` runtime flavor. Use `#[vantor::test(flavor = "current_thread")]`
//@ error: 40:10-40:14 the main function cannot accept arguments
//@ error: 45:16-45:24 Must have specified ident
//@ error: 51:1-51:8 second test attribute is supplied, consider removing or changing the order of your test attributes
//@ error: 56:5-56:32 second test attribute is supplied, consider removing or changing the order of your test attributes
//@ error: 59:23-59:26 expected `,`
//@ error: 62:25-62:26 unexpected attribute inside of attribute
//@ error: 67:1-67:7 expected `fn`
// Options that do not fit the flavor, and the front ends' own checks. When several rules are
// broken only the first is reported. Each function still expands with its signature, so the
// callers at the end type-check and nothing else is reported.

// worker_threads wins over start_paused; the flavor is given.
#[vantor::main(flavor = "current_thread", worker_threads = 4, start_paused = true)]
async fn workers_on_current_thread() {}

// A present `false` counts.
#[vantor::main(start_paused = false)]
async fn paused_on_default_flavor() {}

#[vantor::main(unhandled_panic = "ignore")]
async fn panic_behavior_on_default_flavor() {}

// The test default is the current thread.
#[vantor::test(worker_threads = 2)]
async fn test_with_workers() {}

// start_paused wins over unhandled_panic.
#[vantor::test(flavor = "multi_thread", start_paused = true, unhandled_panic = "ignore")]
async fn test_paused_on_many_threads() {}

// The parameter check comes before the arguments, which are not read.
#[vantor::main(this is not read)]
async fn main(count: u32) -> u32 {
    count
}

// Another name may have parameters; the bad argument is what is reported.
#[vantor::main(a::b = 1)]
async fn main2(count: u32) -> u32 {
    count
}

#[vantor::test]
#[test]
async fn already_a_test() {}

#[vantor::test]
async fn already_a_test_inside() {
    #![core::prelude::v1::test]
}

#[vantor::main(flavor "x")]
async fn list_missing_comma() {}

#[vantor::main(flavor = #[x] 1)]
async fn attribute_as_value() {}

// Not a function: the item comes back unchanged beside the error, so it is still usable.
#[vantor::main]
struct NotAFunction;

fn callers() -> u32 {
    workers_on_current_thread();
    paused_on_default_flavor();
    panic_behavior_on_default_flavor();
    test_with_workers();
    test_paused_on_many_threads();
    already_a_test();
    already_a_test_inside();
    list_missing_comma();
    attribute_as_value();
    let _ = NotAFunction;
    main(1) + main2(2)
}

#[std::prelude::v1::test]
fn uses_callers() {
    callers();
}
