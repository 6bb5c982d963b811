// vantor-expand: --features rt-multi
// A feature set the tool does not know is refused before the file is read.
#[vantor::main]
async fn main() {}
