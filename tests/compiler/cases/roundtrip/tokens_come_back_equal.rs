//@ mode: run
// Tokens sent through the core come back the same: as received (`roundtrip_keep!`, by handle)
// and rebuilt by value (`roundtrip_rebuild!`). `stringify!` prints the returned tokens with their
// spacing, so a lost raw marker, literal form, joint punctuation or delimiter shows as a
// different string.

use vantor_roundtrip::{roundtrip_keep, roundtrip_rebuild};

macro_rules! same {
    ($($t:tt)*) => {
        assert_eq!(roundtrip_keep!(stringify!($($t)*)), stringify!($($t)*), "kept");
        assert_eq!(roundtrip_rebuild!(stringify!($($t)*)), stringify!($($t)*), "rebuilt");
    };
}

// `stringify!` also prints a token with no space before the next one where the source had
// none. `proc_macro` keeps that only in the original tree (a built token is `Alone` or a `Joint`
// punctuation), so compact source is compared as text in the kept form only; `same!` takes
// source spaced the way built tokens print.
macro_rules! same_kept {
    ($($t:tt)*) => {
        assert_eq!(roundtrip_keep!(stringify!($($t)*)), stringify!($($t)*), "kept");
    };
}

// Invisible groups: `$x` is an expression captured whole and arrives as an invisible group.
// Inside a group that comes back untouched it keeps its precedence, so `$x * 2` stays
// `(1 + 1) * 2`. (The compiler itself reads an invisible group that a macro hands back at the
// top level, or builds anew, as transparent, whatever the macro does with it.)
macro_rules! twice_keep {
    ($x:expr) => { roundtrip_keep!({ $x * 2 }) };
}
macro_rules! same_captured {
    ($x:expr) => {
        assert_eq!(roundtrip_keep!(stringify!($x * 2)), stringify!($x * 2), "kept");
        assert_eq!(roundtrip_rebuild!(stringify!($x * 2)), stringify!($x * 2), "rebuilt");
    };
}
macro_rules! typed_rebuild {
    ($t:ty, $v:expr) => { roundtrip_rebuild!({ let v: $t = $v; v }) };
}

roundtrip_rebuild! {
    fn shorten<'a>(x: &'a str) -> &'a str {
        match x.len() {
            0..=3 => x,
            _ => &x[..3],
        }
    }
}

roundtrip_keep! {
    #[derive(Debug, PartialEq)]
    struct Kept { r#type: u8 }
}

fn main() {
    same!(r#type r#match plain _ self Self crate);
    same!("s" "é\"\\\n" r#"raw "q""# r##"two"## b"b\x00" br#"x"# c"c" cr"c" 'c' '\'' b'b' '\u{1F600}');
    same!(1 1u8 0x1F_i64 0o7 0b1010 1_000 1.5e3f64 2.0 1e10 true false);
    same_kept!(-1 #[attr] #![inner] !(x));
    assert_eq!(roundtrip_rebuild!(-1 - -2), 1);
    same!(:: => ..= ... .. -> <- <<= >>= && || ## #! 'a 'static ?:: !=);
    same_kept!(a::b::<C>::d; x: ::core::option::Option<u8> = None; |x| x + 1);
    same!(a :: b ::< C >:: d; x : :: core :: option :: Option < u8 > = None; | x | x + 1);
    same!({ ( [ a ] ) } () [] {} { ; });
    same!($ @ ~ # [attr]);

    assert_eq!(twice_keep!(1 + 1), 4);
    same_captured!(1 + 1);
    same_captured!(x as u8 && y);
    assert_eq!(typed_rebuild!(u16, 40000 + 1), 40001u16);

    let r#type = 5;
    assert_eq!(roundtrip_rebuild!(r#type + 1), 6);
    assert_eq!(shorten("hello"), "hel");
    assert_eq!(shorten("hi"), "hi");
    assert_eq!(Kept { r#type: 3 }, Kept { r#type: 3 });
    assert_eq!(roundtrip_rebuild!(match 7u8 { 0..=5 => "low", 6.. => "high" }), "high");
}
