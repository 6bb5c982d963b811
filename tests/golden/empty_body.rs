// vantor-expand: --spans
// An empty body has no last statement: the runtime path, builder and runner block all carry the
// call site, and the body group keeps its own span.
#[vantor::main]
async fn main() {}

#[vantor::test]
async fn t() {}
