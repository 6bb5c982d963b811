//! Test-only macros that send their input through the C++ core and back: `roundtrip_keep!`
//! returns the input as received (untouched trees go back by handle), `roundtrip_rebuild!`
//! opens every group and rebuilds every tree by value, `roundtrip_twice!` hands its last tree
//! back twice. `#[roundtrip_item_text]` shows the item it receives as text.

extern crate proc_macro;

#[path = "../../bridge/bridge.rs"]
mod bridge;

use proc_macro::TokenStream;

#[proc_macro]
pub fn roundtrip_rebuild(input: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::HookRebuild, TokenStream::new(), input)
}

#[proc_macro]
pub fn roundtrip_keep(input: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::HookKeep, TokenStream::new(), input)
}

/// `[t, t]` for an input whose last tree is `t`, both sent back by handle: the same received
/// tree handed back twice.
#[proc_macro]
pub fn roundtrip_twice(input: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::HookTwice, TokenStream::new(), input)
}

/// Replaces the item with an error whose message is the item's text as this attribute received
/// it, whitespace collapsed: shows what an earlier attribute handed on.
#[proc_macro_attribute]
pub fn roundtrip_item_text(_args: TokenStream, item: TokenStream) -> TokenStream {
    let text = item.to_string().split_whitespace().collect::<Vec<_>>().join(" ");
    format!("::core::compile_error!{{{text:?}}}").parse().unwrap()
}

/// Decodes its input, integer literals read as bytes, as an answer of the core to a call that
/// sent no trees, and returns the tokens; a malformed answer panics with the bridge's message.
/// An answer that decodes must be refused, without any other panic, when cut at every shorter
/// length or given a byte more.
#[proc_macro]
pub fn roundtrip_decode(input: TokenStream) -> TokenStream {
    let mut bytes: Vec<u8> = input
        .into_iter()
        .map(|t| t.to_string().parse().expect("a byte"))
        .collect();
    let stream = bridge::decode_answer(&bytes).unwrap_or_else(|message| panic!("{}", message));
    for n in 0..bytes.len() {
        if bridge::decode_answer(&bytes[..n]).is_ok() {
            panic!("the first {n} bytes decode");
        }
    }
    bytes.push(0);
    if bridge::decode_answer(&bytes).is_ok() {
        panic!("a byte more decodes");
    }
    stream
}

#[cfg(test)]
mod tests {
    use crate::bridge::*;

    /// Reads the answer of the describe hook (a flat stream of identifiers, each followed by
    /// integer literals) with the bridge's constants, one line per identifier.
    fn read_description(bytes: &[u8]) -> Vec<String> {
        let u32_at = |at: usize| u32::from_le_bytes(bytes[at..at + 4].try_into().unwrap());
        let count = u32_at(0);
        let mut at = COUNT_SIZE;
        let mut lines: Vec<String> = Vec::new();
        for _ in 0..count {
            let tag = bytes[at];
            assert!(tag == TAG_IDENT || tag == TAG_LITERAL, "tag {tag} at byte {at}");
            assert_eq!(u32_at(at + 5), NO_HANDLE, "a new tree has no handle");
            let n = u32_at(at + TEXT_TOKEN_SIZE - 4) as usize;
            let text = std::str::from_utf8(&bytes[at + TEXT_TOKEN_SIZE..][..n]).unwrap();
            match (tag, lines.last_mut()) {
                (TAG_LITERAL, Some(line)) => *line += &format!(" {text}"),
                (TAG_IDENT, _) => lines.push(text.to_string()),
                _ => panic!("a value before any name"),
            }
            at += TEXT_TOKEN_SIZE + n;
        }
        assert_eq!(at, bytes.len(), "trailing bytes");
        lines
    }

    /// The core and the bridge agree on every record's tag and size and on every macro's index.
    #[test]
    fn core_and_bridge_agree_on_the_wire_format_and_the_macro_table() {
        let empty_stream = 0u32.to_le_bytes();
        let bytes = || Bytes {
            data: empty_stream.as_ptr(),
            len: empty_stream.len(),
        };
        let index = Macro::HookDescribe as u32;
        // SAFETY: both buffers are valid for the call; no group is sent, so no host is needed.
        let output = unsafe { vantor_call(index, bytes(), bytes(), std::ptr::null()) };
        // SAFETY: the core hands back `len` bytes at `data`, valid until `vantor_free`.
        let answer = unsafe { std::slice::from_raw_parts(output.data, output.len) }.to_vec();
        let status = output.status;
        // SAFETY: the output came from `vantor_call` and is freed once.
        unsafe { vantor_free(output) };
        assert_eq!(status, STATUS_TOKENS, "{}", String::from_utf8_lossy(&answer));

        let records = [
            ("group", TAG_GROUP, GROUP_SIZE),
            ("ident", TAG_IDENT, TEXT_TOKEN_SIZE),
            ("punct", TAG_PUNCT, PUNCT_SIZE),
            ("literal", TAG_LITERAL, TEXT_TOKEN_SIZE),
            ("original", TAG_ORIGINAL, ORIGINAL_SIZE),
            ("bare_ident", TAG_BARE_IDENT, BARE_SIZE),
            ("bare_literal", TAG_BARE_LITERAL, BARE_SIZE),
            ("opened_group", TAG_OPENED_GROUP, GROUP_SIZE),
            ("shared_original", TAG_SHARED_ORIGINAL, ORIGINAL_SIZE),
        ];
        let macros = [
            ("main", Macro::Main),
            ("main_rt", Macro::MainRt),
            ("test", Macro::Test),
            ("test_rt", Macro::TestRt),
            ("main_fail", Macro::MainFail),
            ("test_fail", Macro::TestFail),
            ("select_priv_declare_output_enum", Macro::SelectPrivDeclareOutputEnum),
            ("select_priv_clean_pattern", Macro::SelectPrivCleanPattern),
            ("hook_rebuild", Macro::HookRebuild),
            ("hook_keep", Macro::HookKeep),
            ("hook_describe", Macro::HookDescribe),
            ("hook_internal_error", Macro::HookInternalError),
            ("hook_twice", Macro::HookTwice),
        ];
        let mut expected: Vec<String> = records
            .iter()
            .map(|(name, tag, size)| format!("{name} {tag} {size}"))
            .collect();
        expected.push(format!("count_size {COUNT_SIZE}"));
        expected.push(format!("no_handle {NO_HANDLE}"));
        for (name, m) in macros {
            expected.push(format!("{name} {}", m as u32));
        }
        assert_eq!(read_description(&answer), expected);
    }
}
