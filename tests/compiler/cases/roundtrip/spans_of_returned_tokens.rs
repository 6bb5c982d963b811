//@ mode: check
//@ error: 21:36-21:42 mismatched types
//@ error: 22:33-22:39 mismatched types
//@ error: 23:36-23:44 mismatched types
//@ error: 24:40-24:48 mismatched types
//@ error: 25:38-25:39 cannot add `&str` to `{integer}`
//@ error: 26:36-26:51 mismatched types
//@ error: 27:14-27:17 mismatched types
// Each error sits on a token that went through the core and came back: at the token's own
// line and column, so the returned token carries its original span (leaves, punctuation,
// whole groups, and tokens inside nested and invisible groups).

use vantor_roundtrip::{roundtrip_keep, roundtrip_rebuild};

macro_rules! as_u8 {
    ($x:expr) => { roundtrip_rebuild!(let _v: u8 = $x;) };
}

pub fn f() {
    let _: u8 = 0;
    let _: u8 = roundtrip_rebuild!("text");
    let _: u8 = roundtrip_keep!("text");
    let _: u8 = roundtrip_rebuild!(r#"raw"#);
    let _: u8 = roundtrip_rebuild!({ { ("deep") } });
    let _: u8 = roundtrip_rebuild!(1 + "x");
    let _: u8 = roundtrip_rebuild!((1, [2, { 3 }]));
    as_u8!(  'c');
}
