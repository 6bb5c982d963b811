// The annotated function of an entry-point attribute: its head parsed, its body held as raw
// statement chunks that are given back unchanged.
#pragma once

#include <cstdint>

#include "adt/vec.h"
#include "diagnostics/error.h"
#include "syntax/attr.h"
#include "syntax/parse.h"
#include "syntax/signature.h"
#include "syntax/visibility.h"
#include "tokens/tokens.h"

namespace vantor::entry {

struct BraceSpan {
  Span whole;
  Span open;
  Span close;
};

// One statement chunk: the body's top-level trees [begin, end). Every chunk but the last ends
// with a top-level `;` and holds no other; no chunk is empty.
struct StatementChunk {
  uint32_t begin = 0;
  uint32_t end = 0;
};

// A borrowed view of a record's body for printing; it must not outlive the record.
struct Body {
  Slice<StatementChunk> statements;
  Slice<TokenTree> trees;  // the body's top-level trees, which the chunks index
  // The body group as received, when the chunks are all of it (no inner attributes); else null.
  const TokenTree* received = nullptr;
  BraceSpan brace_span;

  // One brace group with the body's whole-group span holding every chunk in order.
  void to_tokens(TokenStream& out) const;
};

struct ItemFn {
  Vec<syntax::Attribute> outer_attributes;
  syntax::Visibility visibility;
  syntax::Signature signature;
  BraceSpan brace_span;
  Vec<syntax::Attribute> inner_attributes;
  Vec<StatementChunk> statements;
  // The body group as received; the chunks index the top level of its stream.
  TokenTree body_group;

  // Outer attributes, visibility, signature, then a brace-delimited body: its leading inner
  // attributes are parsed, the rest is cut into chunks at top-level `;` without being parsed.
  static Result<ItemFn> parse(syntax::ParseStream& in);

  Body body() const;
  // The trees of chunk `i`.
  Slice<TokenTree> statement(size_t i) const;

  // The item as emitted: outer attributes, inner attributes printed as outer ones,
  // `prefix_tokens`, visibility, signature, then a brace group with the body's span holding
  // `body_tokens` and `tail_tokens`.
  TokenStream into_tokens(TokenStream&& prefix_tokens, TokenStream&& body_tokens,
                          TokenStream&& tail_tokens) &&;

 private:
  uint32_t body_start_ = 0;  // index of the first tree after the inner attributes
};

}  // namespace vantor::entry
