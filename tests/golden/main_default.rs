// vantor-expand: --spans
// The default `main`: the multi-thread flavor with no option calls. The runtime path and the
// builder carry the span of the last statement's first token, the runner block that of its last.
#[vantor::main]
async fn main() {
    println!("hello");
}
