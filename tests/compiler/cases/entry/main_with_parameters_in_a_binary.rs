//@ mode: run
//@ error: 8:10-8:14 the main function cannot accept arguments
//@ error: 8:7-8:22 `main` function has wrong type
// In a binary, the function that the fallback expansion keeps after the error is the crate's
// `main`, still with its parameter, so rustc adds its own error about `main`'s type.

#[vantor::main]
async fn main(x: u32) {
    let _ = x;
}
