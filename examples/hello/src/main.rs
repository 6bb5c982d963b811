//! A small program built against the plug-in through the stand-in runtime: the binding below
//! goes through the selection macro's pattern helper, which hands its tokens to the C++ core
//! and back.

fn main() {
    let vantor::select_priv_clean_pattern!(greeting) = "hello from vantor";
    println!("{greeting}");
}
