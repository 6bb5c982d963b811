// vantor-expand: --spans
// A test with every current-thread option: the standard test attribute is added, the body is
// pinned behind a trait object with `Output = ()`, and the option calls follow in a fixed order
// whatever the order of the arguments.
#[vantor::test(unhandled_panic = "shutdown_runtime", start_paused = true, flavor = "current_thread")]
async fn t() {
    check();
}
