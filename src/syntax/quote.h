// The quasi-quoting builder: token streams from Rust source templates with holes.
//
//   TokenStream out = quote(span, "let $name = $value ; $( $items ),*",
//                           {hole_ident("name", "body", span), hole("value", expr),
//                            hole_list("items", items)});
//
// Every token and group of the template carries `span`. `$name` is replaced by the value of the
// hole `name`, which keeps its own spans; `$( ... ) sep *` repeats its contents once per item
// of the list holes inside it (all of the same length), with the single punctuation `sep`
// (optional) between repetitions. Holes work inside groups of the template.
//
// A template is read by a small speller, not by the lexer: it holds identifiers and keywords,
// numbers and plain string literals (both become literals), `(`, `[`, `{` and their closers,
// punctuation, lifetimes written `' a`, and holes, separated by spaces where they would
// otherwise run together. A punctuation character directly followed by another one is Joint
// (`::` and `>>` give Joint-then-Alone pairs), every other punctuation is Alone, so a template
// written with spaces between punctuation except inside `::` and `>>` gives exactly the spacing
// of generated code; `'` is always Joint. A punctuation written right before a hole is Alone
// (`&$x` gives `&` Alone). A faulty template (bad text, unknown hole, mismatched lists) is a
// fault of the core and throws `InternalError`.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "tokens/tokens.h"

namespace vantor::syntax {

struct Hole {
  enum class Kind : uint8_t { Stream, Tree, List };
  std::string_view name;
  Kind kind = Kind::Stream;
  TokenStream value;               // Stream
  TokenTree tree;                  // Tree
  std::vector<TokenStream> items;  // List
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
  h.kind = Hole::Kind::List;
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
