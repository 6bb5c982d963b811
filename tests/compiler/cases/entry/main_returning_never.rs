//@ edition: 2021 2024
//@ mode: run
//@ exit: 3
// `main` may return `!`: the body ends the process itself.
#[vantor::main]
async fn main() -> ! {
    let code = async { 3 }.await;
    std::process::exit(code)
}
