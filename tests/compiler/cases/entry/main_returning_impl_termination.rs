//@ edition: 2021 2024
//@ mode: run
//@ exit: 4
// `main` may return `impl Termination`: its value decides the exit status.
#[vantor::main(flavor = "current_thread")]
async fn main() -> impl std::process::Termination {
    std::process::ExitCode::from(async { 4 }.await)
}
