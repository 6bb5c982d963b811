/*
 * Builds the tokens of an enum `Out` and an integer alias `Mask`, both sized by the number of
 * token trees in the input's first group. Two branches give `pub(super) enum Out<_0, _1> { _0(_0),
 * _1(_1), Disabled, } pub(super) type Mask = u8;`.
 */
#include "select/output_enum.h"

#include "adt/text.h"

namespace vantor::select {
namespace output_enum_detail {

TokenTree call_site_ident(StrView text) { return TokenTree::ident(text, call_site); }
TokenTree call_site_punct(char ch) { return TokenTree::punct(ch, Spacing::Alone, call_site); }

// `pub(super)`: the items are declared inside a private module of the selection macro's
// expansion and used from the block around it.
void push_pub_super(TokenStream& out) {
  out.push(call_site_ident("pub"));
  TokenStream super_kw;
  super_kw.push(call_site_ident("super"));
  out.push(TokenTree::group(Delimiter::Parenthesis, vantor::move(super_kw), call_site));
}

// The underscore makes the number a legal identifier.
Text variant_name(size_t index) { return "_" + to_text(index); }

}  // namespace output_enum_detail

// Picks the narrowest type with a bit per branch: 8 branches fit `u8`, 9 need `u16`. An empty
// result means too many branches.
StrView mask_type_for(size_t branches) {
  if (branches <= 8) return "u8";
  if (branches <= 16) return "u16";
  if (branches <= 32) return "u32";
  if (branches <= max_branches) return "u64";
  return {};
}

MacroOutput declare_output_enum(const TokenStream& input) {
  namespace d = output_enum_detail;
  // The empty test must come first, as `front` needs a tree. Trees after the first are ignored.
  if (input.empty() || !input.front().is_group()) {
    return MacroOutput::panic("unexpected macro input");
  }
  // Counts trees, not comma-separated items: `(_ _ _)` is three branches, and a comma would count
  // as one too.
  const size_t branches = input.front().stream().size();
  const StrView mask = mask_type_for(branches);
  if (mask.empty()) return MacroOutput::panic("up to 64 branches supported");

  TokenStream out;
  d::push_pub_super(out);
  out.push(d::call_site_ident("enum"));
  out.push(d::call_site_ident("Out"));
  out.push(d::call_site_punct('<'));
  for (size_t i = 0; i < branches; ++i) {
    if (i > 0) out.push(d::call_site_punct(','));
    out.push(d::call_site_ident(d::variant_name(i)));
  }
  out.push(d::call_site_punct('>'));

  TokenStream variants;
  for (size_t i = 0; i < branches; ++i) {
    const Text name = d::variant_name(i);
    variants.push(d::call_site_ident(name));
    TokenStream payload;
    // The same name is the variant outside the parentheses and the type parameter inside them.
    payload.push(d::call_site_ident(name));
    variants.push(TokenTree::group(Delimiter::Parenthesis, vantor::move(payload), call_site));
    variants.push(d::call_site_punct(','));
  }
  // Added after the loop, so `Out` has a variant even with zero branches.
  variants.push(d::call_site_ident("Disabled"));
  variants.push(d::call_site_punct(','));
  out.push(TokenTree::group(Delimiter::Brace, vantor::move(variants), call_site));

  d::push_pub_super(out);
  out.push(d::call_site_ident("type"));
  out.push(d::call_site_ident("Mask"));
  out.push(d::call_site_punct('='));
  out.push(d::call_site_ident(mask));
  out.push(d::call_site_punct(';'));
  MacroOutput result;
  result.tokens = vantor::move(out);
  return result;
}

}  // namespace vantor::select
