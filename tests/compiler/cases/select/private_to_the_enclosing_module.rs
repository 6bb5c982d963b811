//@ features: rt
//@ edition: 2021 2024
//@ mode: check
//@ error: 15:27-15:30 enum `Out` is private
//@ error: 16:29-16:33 type alias `Mask` is private
// `pub(super)`: the declared items reach the module that encloses the call's module, no further.

mod outer {
    pub mod inner {
        vantor::select_priv_declare_output_enum!((_));
    }
    pub fn inside() -> inner::Mask { 1 }
}

pub fn f(_: outer::inner::Out<u8>) {}
pub fn g() -> outer::inner::Mask { outer::inside() }
