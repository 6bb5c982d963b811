// vantor-expand: --spans
// After an error the function still expands, with the current-thread flavor and no options,
// and the error follows the function at its own tokens. An item that is not a function comes
// back unchanged with the parser's error.
#[vantor::main(worker_threads = 0)]
async fn main() {
    work().await
}

#[vantor::test(flavor = "multi_thread", start_paused = true)]
async fn paused_on_many_threads() {
    tick();
}

#[vantor::main]
fn main_without_async() {}

#[vantor::test]
struct NotAFunction;
