//! Test-only macros that send their input through the C++ core and back: `roundtrip_keep!`
//! returns the input as received (untouched trees go back by handle), `roundtrip_rebuild!`
//! opens every group and rebuilds every tree by value. `#[roundtrip_item_text]` shows the item
//! it receives as text.

extern crate proc_macro;

#[path = "../../bridge/bridge.rs"]
mod bridge;

use proc_macro::TokenStream;

#[proc_macro]
pub fn roundtrip_rebuild(input: TokenStream) -> TokenStream {
    bridge::call(100, TokenStream::new(), input)
}

#[proc_macro]
pub fn roundtrip_keep(input: TokenStream) -> TokenStream {
    bridge::call(101, TokenStream::new(), input)
}

/// Replaces the item with an error whose message is the item's text as this attribute received
/// it, whitespace collapsed: shows what an earlier attribute handed on.
#[proc_macro_attribute]
pub fn roundtrip_item_text(_args: TokenStream, item: TokenStream) -> TokenStream {
    let text = item.to_string().split_whitespace().collect::<Vec<_>>().join(" ");
    format!("::core::compile_error!{{{text:?}}}").parse().unwrap()
}

/// Decodes its input, integer literals read as bytes, as an answer of the core to a call that
/// sent no trees, and returns the tokens; a malformed answer panics with the bridge's message.
/// An answer that decodes must be refused, without any other panic, when cut at every shorter
/// length or given a byte more.
#[proc_macro]
pub fn roundtrip_decode(input: TokenStream) -> TokenStream {
    let mut bytes: Vec<u8> = input
        .into_iter()
        .map(|t| t.to_string().parse().expect("a byte"))
        .collect();
    let stream = bridge::decode_answer(&bytes).unwrap_or_else(|message| panic!("{}", message));
    for n in 0..bytes.len() {
        if bridge::decode_answer(&bytes[..n]).is_ok() {
            panic!("the first {n} bytes decode");
        }
    }
    bytes.push(0);
    if bridge::decode_answer(&bytes).is_ok() {
        panic!("a byte more decodes");
    }
    stream
}
