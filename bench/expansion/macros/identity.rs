//! (a) The identity attribute: returns the item unchanged. What it costs is the compiler's
//! macro bridge itself: handing the item to a plug-in and taking it back.
extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn test(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
