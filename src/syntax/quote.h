// The quasi-quoting builder: token streams from Rust source templates with holes.
//
//   TokenStream out = quote(span, "let $name = $value ; $( $items ),*",
//                           {hole_ident("name", "body", span), hole("value", expr),
//                            hole_list("items", items)});
//
// The template is lexed with `span` on every token and group. `$name` is replaced by the value
// of the hole `name`, which keeps its own spans; `$( ... ) sep *` repeats its contents once per
// item of the list holes inside it (all of the same length), with the single punctuation `sep`
// (optional) between repetitions. Holes work inside groups of the template.
//
// Spacing comes from the template text: written with spaces between punctuation characters
// except inside `::` and `>>`, a template gives `::` and `>>` as Joint-then-Alone pairs and every
// other punctuation Alone. A punctuation written right before a hole is Alone (`&$x` gives
// `&` Alone). A faulty template (bad text, unknown hole, mismatched lists) is a fault of the core
// and throws `InternalError`.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "tokens/tokens.h"

namespace vantor::syntax {

struct Hole {
  std::string_view name;
  bool is_list = false;
  TokenStream value;
  std::vector<TokenStream> items;
};

TokenStream quote(Span span, std::string_view text, std::initializer_list<Hole> holes);

Hole hole(std::string_view name, TokenStream value);
Hole hole(std::string_view name, TokenTree value);
// Anything with `void to_tokens(TokenStream&) const`.
template <class Element>
requires requires(const Element& e, TokenStream& out) { e.to_tokens(out); }
Hole hole(std::string_view name, const Element& element) {
  Hole h;
  h.name = name;
  element.to_tokens(h.value);
  return h;
}

Hole hole_list(std::string_view name, std::vector<TokenStream> items);
template <class Element>
requires requires(const Element& e, TokenStream& out) { e.to_tokens(out); }
Hole hole_list(std::string_view name, const std::vector<Element>& elements) {
  Hole h;
  h.name = name;
  h.is_list = true;
  h.items.resize(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) elements[i].to_tokens(h.items[i]);
  return h;
}

// An identifier `text` at `span`.
Hole hole_ident(std::string_view name, std::string_view text, Span span);
// `value` as a `usize`-suffixed integer literal at `span`: 4 gives `4usize`.
Hole hole_usize(std::string_view name, uint64_t value, Span span);
// The identifier `true` or `false` at `span`.
Hole hole_bool(std::string_view name, bool value, Span span);

}  // namespace vantor::syntax
