//@ features: rt
//@ edition: 2021 2024
//@ mode: run
// `Out` and `Mask` declared by a call inside a module are visible in the enclosing module, and
// `Mask` has a bit per branch in the narrowest unsigned integer.

use std::mem::size_of;

mod three {
    vantor::select_priv_declare_output_enum!((_ _ _));
}

mod eleven {
    // Any delimiter, any trees: only their number counts; trailing trees are ignored.
    vantor::select_priv_declare_output_enum!([a (b c) 'd' , e f g h i j k] ignored);
}

mod branches_0 {
    vantor::select_priv_declare_output_enum!(());
}
mod branches_8 {
    vantor::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _));
}
mod branches_9 {
    vantor::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _ _));
}
mod branches_16 {
    vantor::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _));
}
mod branches_17 {
    vantor::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _));
}
mod branches_32 {
    vantor::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _));
}
mod branches_33 {
    vantor::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _));
}
mod branches_64 {
    vantor::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _));
}

fn describe(out: three::Out<u8, String, ()>) -> String {
    // Exhaustive without a wildcard: exactly these variants, each with one payload.
    match out {
        three::Out::_0(n) => format!("u8 {n}"),
        three::Out::_1(s) => format!("string {s}"),
        three::Out::_2(()) => String::from("unit"),
        three::Out::Disabled => String::from("disabled"),
    }
}

fn main() {
    assert_eq!(describe(three::Out::_0(7)), "u8 7");
    assert_eq!(describe(three::Out::_1(String::from("x"))), "string x");
    assert_eq!(describe(three::Out::_2(())), "unit");
    assert_eq!(describe(three::Out::Disabled), "disabled");

    let mask: three::Mask = 0b111;
    assert_eq!(mask, 7u8);

    let last: eleven::Out<(), (), (), (), (), (), (), (), (), (), &str> = eleven::Out::_10("tenth");
    match last {
        eleven::Out::_10(s) => assert_eq!(s, "tenth"),
        _ => panic!("wrong variant"),
    }
    let _: eleven::Mask = 0u16;

    let none: branches_0::Out = branches_0::Out::Disabled;
    assert!(matches!(none, branches_0::Out::Disabled));
    let _: branches_64::Out<(), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), u8> =
        branches_64::Out::_63(1);

    assert_eq!(size_of::<branches_0::Mask>(), 1);
    assert_eq!(size_of::<branches_8::Mask>(), 1);
    assert_eq!(size_of::<branches_9::Mask>(), 2);
    assert_eq!(size_of::<branches_16::Mask>(), 2);
    assert_eq!(size_of::<branches_17::Mask>(), 4);
    assert_eq!(size_of::<branches_32::Mask>(), 4);
    assert_eq!(size_of::<branches_33::Mask>(), 8);
    assert_eq!(size_of::<branches_64::Mask>(), 8);
}
