#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: real macro inputs as programs of the structured
decoder (see fuzz_support.cpp), real Rust text for the lexer, and encoded buffers for the wire and its decoder."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SNIPPET, SWITCH, OPEN, CLOSE, IDENT, PUNCT, LIT = 6, 7, 4, 5, 0, 2, 3
# Indices into the decoder's snippet table.
MAIN, TEST_FN, GENERIC_FN, CT_ARGS, MT_ARGS, PANIC_ARGS, PAT, PAT2, ATTR_FN, EXTERN_FN, EXPR_ARGS = range(11)


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(bytes(data))


def attribute_seeds():
    seeds = {
        "plain": [SWITCH, SNIPPET, MAIN],
        "current_thread": [SNIPPET, CT_ARGS, SWITCH, SNIPPET, MAIN],
        "multi_thread": [SNIPPET, MT_ARGS, SWITCH, SNIPPET, GENERIC_FN],
        "panic_crate": [SNIPPET, PANIC_ARGS, SWITCH, SNIPPET, TEST_FN],
        "attrs": [SNIPPET, EXPR_ARGS, SWITCH, SNIPPET, ATTR_FN],
        "extern": [SWITCH, SNIPPET, EXTERN_FN],
        "deep_args": [OPEN, 0] * 40 + [SWITCH, SNIPPET, MAIN],
    }
    for target in ["main", "main_rt", "test", "test_rt", "main_fail", "test_fail"]:
        for name, data in seeds.items():
            write(target, name, data)


def function_like_seeds():
    # Branch lists: a group holding n identifiers.
    for n in [0, 3, 8, 9, 64, 65]:
        write("declare_output_enum", f"branches_{n}", [OPEN, 0] + [IDENT, 15] * n + [CLOSE])
    write("declare_output_enum", "no_group", [IDENT, 15])
    write("clean_pattern", "pattern", [SNIPPET, PAT])
    write("clean_pattern", "alternatives", [SNIPPET, PAT2])
    write("clean_pattern", "invisible", [OPEN, 3, SNIPPET, PAT, CLOSE])
    write("clean_pattern", "deep", [OPEN, 0] * 300 + [IDENT, 14])


def lexer_seeds():
    texts = {
        "fn": 'pub async fn main() -> Result<(), E> { let x = 1_000u32; x.await? }\n',
        "literals": "'a' b'a' \"s\\n\" b\"b\" c\"c\" r#\"raw\"# 0x1f 1.5e-3f64 'lt 1..=2",
        "docs": "/// outer doc\n//! inner doc\n/** block */ fn f() {} /* nested /* c */ */",
        "raw": "r#type r#match 'r#a x::<Vec<Vec<u8>>>() a >>= b && c || !d",
        "unicode": "fn ünïcode() { \"é\"; 'ß' }",
    }
    for name, text in texts.items():
        write("lexer", name, text.encode())


def wire_seeds():
    def stream(trees):
        return struct.pack("<I", len(trees)) + b"".join(trees)

    def ident(text, span, handle=0xFFFFFFFF):
        b = text.encode()
        return bytes([1]) + struct.pack("<III", span, handle, len(b)) + b

    def punct(ch, joint, span):
        return bytes([2, ord(ch), 1 if joint else 0]) + struct.pack("<II", span, 0xFFFFFFFF)

    def group(delim, span, contents=None, handle=0xFFFFFFFF):
        head = bytes([0, delim]) + struct.pack("<IIII", span, span, span, handle)
        return head + (contents if handle == 0xFFFFFFFF else b"")

    def opened(span, handle, contents):
        return bytes([7, 2]) + struct.pack("<IIII", span, span, span, handle) + contents

    def literal(text, span):
        b = text.encode()
        return bytes([3]) + struct.pack("<III", span, 0xFFFFFFFF, len(b)) + b

    # An item as the bridge sends it: each attribute's bracket group opened.
    attributed = stream([punct("#", False, 11),
                         opened(12, 13, stream([ident("doc", 14), punct("=", False, 15),
                                                literal('" text"', 16)])),
                         punct("#", False, 17), opened(18, 19, stream([ident("test", 20)])),
                         ident("async", 1), ident("fn", 2), ident("f", 3),
                         group(0, 4, stream([])), group(1, 5, stream([]))])
    write("wire", "attributes", bytes([2, 0, len(attributed)]) + attributed)
    write("wire_decode", "attributes", bytes([len(attributed)]) + attributed)
    item = stream([ident("async", 1), ident("fn", 2), ident("main", 3),
                   group(0, 4, stream([])), group(1, 5, stream([ident("x", 6)]))])
    lazy_item = stream([ident("async", 1), ident("fn", 2), ident("main", 3),
                        group(0, 4, stream([])), group(1, 5, handle=7)])
    args = stream([ident("flavor", 8), punct("=", False, 9)])
    for index in [0, 2]:
        data = bytes([index, len(args), len(item)]) + args + item
        write("wire", f"call_{index}", data)
    write("wire", "lazy", bytes([2, 0, len(lazy_item)]) + lazy_item + stream([ident("y", 10)]))
    # The decoder alone: the first byte is the length of the stream, the rest answers opens.
    for name, buf, rest in [("inline", item, b""), ("lazy", lazy_item, stream([ident("y", 10)]))]:
        write("wire_decode", name, bytes([len(buf)]) + buf + rest)


if __name__ == "__main__":
    attribute_seeds()
    function_like_seeds()
    lexer_seeds()
    wire_seeds()
