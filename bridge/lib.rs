//! Procedural macros of the `vantor` runtime.
//!
//! Every macro hands its tokens to the C++ core through one C call; see `bridge.rs`.

extern crate proc_macro;

mod bridge;

use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn main(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(0, args, item)
}

#[proc_macro_attribute]
pub fn main_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(1, args, item)
}

#[proc_macro_attribute]
pub fn test(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(2, args, item)
}

#[proc_macro_attribute]
pub fn test_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(3, args, item)
}

#[proc_macro_attribute]
pub fn main_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(4, args, item)
}

#[proc_macro_attribute]
pub fn test_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(5, args, item)
}

#[doc(hidden)]
#[proc_macro]
pub fn select_priv_declare_output_enum(input: TokenStream) -> TokenStream {
    bridge::call(6, TokenStream::new(), input)
}

#[doc(hidden)]
#[proc_macro]
pub fn select_priv_clean_pattern(input: TokenStream) -> TokenStream {
    bridge::call(7, TokenStream::new(), input)
}
