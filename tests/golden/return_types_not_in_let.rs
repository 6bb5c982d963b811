// vantor-expand: --spans
// A test returning `!` or a type with `impl Trait` in it pins its future as `Output = _`: a
// `let` type cannot hold those types, and the `return` of `block_on`'s value gives the output
// its type. A `!` deeper in the type is written out as any other type.
#[vantor::test]
async fn never_returns() -> ! {
    panic!("gone")
}

#[vantor::test]
async fn terminates() -> impl std::process::Termination {}

#[vantor::test(flavor = "multi_thread")]
async fn fallible() -> Result<(), impl std::fmt::Debug> {
    Ok::<(), String>(())
}

#[vantor::test]
async fn gives_a_diverging_fn() -> fn() -> ! {
    || panic!()
}

#[vantor::main]
async fn main() -> impl std::process::Termination {}
