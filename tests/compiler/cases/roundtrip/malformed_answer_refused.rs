//@ mode: check
//@ panic: vantor-macros internal error: undecodable output from the core: unexpected end of buffer at byte 0
//@ panic: vantor-macros internal error: undecodable output from the core: tree count larger than the buffer at byte 0
//@ panic: vantor-macros internal error: undecodable output from the core: bad tag at byte 4
//@ panic: vantor-macros internal error: undecodable output from the core: unexpected end of buffer at byte 4
//@ panic: vantor-macros internal error: undecodable output from the core: bad spacing at byte 6
//@ panic: vantor-macros internal error: undecodable output from the core: unknown span at byte 7
//@ panic: vantor-macros internal error: undecodable output from the core: text runs past the buffer at byte 13
//@ panic: vantor-macros internal error: undecodable output from the core: invalid UTF-8 text at byte 17
//@ panic: vantor-macros internal error: undecodable output from the core: not a literal at byte 17
//@ panic: vantor-macros internal error: undecodable output from the core: bad delimiter at byte 5
//@ panic: vantor-macros internal error: undecodable output from the core: unopened group in output at byte 18
//@ panic: vantor-macros internal error: undecodable output from the core: tree count larger than the buffer at byte 22
//@ panic: vantor-macros internal error: undecodable output from the core: unknown tree at byte 5
//@ panic: vantor-macros internal error: undecodable output from the core: trailing bytes at byte 4
// The bridge decodes the core's answer with one bounds check per record: a malformed answer (a
// fault of the core) ends as a failed invocation with a clear message, never as another panic
// or a crash of the compiler. The bytes are the wire format of src/lib/abi.h.

// `const r#A: u8 = { 1 };`, every kind of tree; each shorter prefix is refused too.
vantor_roundtrip::roundtrip_decode!(
    7 0 0 0
    1 0 0 0 0 255 255 255 255 5 0 0 0 99 111 110 115 116
    1 0 0 0 0 255 255 255 255 3 0 0 0 114 35 65
    2 58 0 0 0 0 0 255 255 255 255
    1 0 0 0 0 255 255 255 255 2 0 0 0 117 56
    2 61 0 0 0 0 0 255 255 255 255
    0 1 0 0 0 0 0 0 0 0 0 0 0 0 255 255 255 255 1 0 0 0
    3 0 0 0 0 255 255 255 255 1 0 0 0 49
    2 59 0 0 0 0 0 255 255 255 255
);
const _: u8 = A;

vantor_roundtrip::roundtrip_decode!();
vantor_roundtrip::roundtrip_decode!(3 0 0 0 2 59 0 0 0 0 0 255 255 255 255);
vantor_roundtrip::roundtrip_decode!(1 0 0 0 9 0 0 0 0);
vantor_roundtrip::roundtrip_decode!(1 0 0 0 2 59 0 0 0 0);
vantor_roundtrip::roundtrip_decode!(1 0 0 0 2 59 7 0 0 0 0 255 255 255 255);
vantor_roundtrip::roundtrip_decode!(1 0 0 0 2 59 0 1 0 0 0 255 255 255 255);
vantor_roundtrip::roundtrip_decode!(1 0 0 0 1 0 0 0 0 255 255 255 255 9 0 0 0 120);
vantor_roundtrip::roundtrip_decode!(1 0 0 0 1 0 0 0 0 255 255 255 255 1 0 0 0 255);
vantor_roundtrip::roundtrip_decode!(1 0 0 0 3 0 0 0 0 255 255 255 255 1 0 0 0 120);
vantor_roundtrip::roundtrip_decode!(1 0 0 0 0 7 0 0 0 0 0 0 0 0 0 0 0 0 255 255 255 255 0 0 0 0);
vantor_roundtrip::roundtrip_decode!(1 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0);
vantor_roundtrip::roundtrip_decode!(1 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 255 255 255 255 1 0 0 0);
vantor_roundtrip::roundtrip_decode!(1 0 0 0 4 0 0 0 0);
vantor_roundtrip::roundtrip_decode!(0 0 0 0 0);
