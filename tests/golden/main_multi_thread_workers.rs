// vantor-expand: --spans
// A multi-thread main with a worker count, a visibility, a return type and a tail expression:
// the count comes out as a `usize` literal at the call site.
#[vantor::main(flavor = "multi_thread", worker_threads = 0x4)]
pub async fn main() -> Result<(), E> {
    run().await
}
