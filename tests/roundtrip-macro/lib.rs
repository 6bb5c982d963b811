//! Test-only macros that send their input through the C++ core and back: `roundtrip_keep!`
//! returns the input as received (untouched trees go back by handle), `roundtrip_rebuild!`
//! opens every group and rebuilds every tree by value.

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
