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
