//@ mode: check
//@ error: 18:15-18:20 arbitrary expressions aren't allowed in patterns
//@ error: 27:1-27:7 expected `fn`
//@ error: 26:1-26:41 /// A unit struct. struct NotAFunction;
// An answer that is the input unchanged is the compiler's own stream, so the compiler treats it
// as the input it gave: a `macro_rules!` expression fragment stays an expression (the compiler's
// own message for an expression in a pattern, not a parse error of our tokens), and a doc comment
// reaches the next attribute as the comment it was, not as a `#[doc]` attribute.

macro_rules! pass {
    ($e:expr) => {
        vantor::select_priv_clean_pattern!($e)
    };
}

pub fn arm(v: i32) {
    match v {
        pass!(x + 1) => {}
        _ => {}
    }
}

// Not a function: the item comes back unchanged beside the error.
#[vantor::main]
/// A unit struct.
#[vantor_roundtrip::roundtrip_item_text]
struct NotAFunction;
