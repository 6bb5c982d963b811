// The selection helpers: the output enumeration for three branches and for none, and cleaned
// patterns (a parenthesised pattern and top-level alternatives stay as written).
mod util {
    vantor::select_priv_declare_output_enum!((_ _ _));
}

mod none {
    ::vantor::select_priv_declare_output_enum! { [] }
}

fn f(v: &(Option<String>, u8)) {
    match v {
        vantor::select_priv_clean_pattern!((Some(ref mut s), mut n)) => {}
        vantor::select_priv_clean_pattern!((ref whole)) => {}
        vantor::select_priv_clean_pattern!(Some(ref x) | None) => {}
    }
}
