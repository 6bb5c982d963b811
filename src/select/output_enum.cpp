#include "select/output_enum.h"

#include "adt/text.h"

namespace vantor::select {
namespace output_enum_detail {

// Pushes each word of `words`, separated by single spaces, at the call site: a character other
// than a letter alone as a punctuation, any other word as an identifier.
void push_words(TokenStream& out, const char* words) {
  const char* word = words;
  for (const char* p = words;; ++p) {
    if (*p != ' ' && *p != 0) continue;
    const StrView text(word, static_cast<size_t>(p - word));
    const char c = text[0];
    const bool punct = text.size() == 1 && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    if (punct)
      out.push_punct(c, Spacing::Alone, call_site);
    else
      out.push_ident(text, call_site);
    if (*p == 0) return;
    word = p + 1;
  }
}

// `pub(super)`: the items are declared inside a private module of the selection macro's
// expansion and used from the block around it.
void push_pub_super(TokenStream& out) {
  push_words(out, "pub");
  TokenStream super_kw;
  push_words(super_kw, "super");
  out.push_group(Delimiter::Parenthesis, vantor::move(super_kw), call_site);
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
  if (input.empty() || !input.front().is_group()) {
    return MacroOutput::panic("unexpected macro input");
  }
  const size_t branches = input.front().stream().size();
  const StrView mask = mask_type_for(branches);
  if (mask.empty()) return MacroOutput::panic("up to 64 branches supported");

  TokenStream out;
  TokenStream variants;
  d::push_pub_super(out);
  d::push_words(out, "enum Out <");
  for (size_t i = 0; i < branches; ++i) {
    const Text variant = d::variant_name(i);
    const StrView name = variant;
    if (i > 0) d::push_words(out, ",");
    out.push_ident(name, call_site);
    variants.push_ident(name, call_site);
    TokenStream payload;
    payload.push_ident(name, call_site);
    variants.push_group(Delimiter::Parenthesis, vantor::move(payload), call_site);
    d::push_words(variants, ",");
  }
  d::push_words(out, ">");
  d::push_words(variants, "Disabled ,");
  out.push_group(Delimiter::Brace, vantor::move(variants), call_site);

  d::push_pub_super(out);
  d::push_words(out, "type Mask =");
  out.push_ident(mask, call_site);
  d::push_words(out, ";");
  return MacroOutput::expansion(vantor::move(out));
}

}  // namespace vantor::select
