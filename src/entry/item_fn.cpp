#include "entry/item_fn.h"

namespace vantor::entry {
namespace item_fn_detail {

// `#` `!` `[...]` at `i`: the start of an inner attribute.
bool inner_attribute_at(const TokenStream& trees, size_t i) {
  // The bound comes first, so that all three trees exist before they are read. An outer attribute
  // has no `!`, fails the second test and stays part of the first statement.
  return i + 2 < trees.size() && trees[i].is_punct('#') && trees[i + 1].is_punct('!') &&
         trees[i + 2].is_group(Delimiter::Bracket);
}

// Reads the leading inner attributes off the body's top level; `end` becomes the index after
// them. Only the bracket groups of the attributes are opened, nothing else of the body.
Status parse_leading_inner_attributes(const TokenStream& trees, Vec<syntax::Attribute>& out,
                                      uint32_t& end) {
  uint32_t i = 0;
  while (inner_attribute_at(trees, i)) {
    TokenStream one(Vec<TokenTree>(trees.begin() + i, trees.begin() + i + 3));
    auto parsed = syntax::parse_all(one, syntax::parse_inner_attributes);
    if (!parsed) return parsed.take_error();
    for (auto& attr : *parsed) out.push_back(vantor::move(attr));
    i += 3;
  }
  end = i;
  return {};
}

// Cuts the top-level trees from `start` into chunks, each ending after a `;` punctuation; the
// trees are looked at once and never entered.
Vec<StatementChunk> cut_statement_chunks(const TokenStream& trees, uint32_t start) {
  Vec<StatementChunk> chunks;
  uint32_t begin = start;
  const auto count = static_cast<uint32_t>(trees.size());
  for (uint32_t i = start; i < count; ++i) {
    if (trees[i].is_punct(';')) {
      // The end is exclusive and takes in the `;`. Trees `a ; b c` from index 0 give [0, 2) here
      // and [2, 4) after the loop.
      chunks.push_back({begin, i + 1});
      begin = i + 1;
    }
  }
  // Trees after the last `;` form the tail chunk; a body that ends in `;` gets no empty one.
  if (begin < count) chunks.push_back({begin, count});
  return chunks;
}

// An inner attribute's `#` was joint to its `!`; in front of the bracket group it stands alone.
void push_as_outer(const syntax::Attribute& attr, TokenStream& out) {
  TokenTree pound = attr.pound;
  pound.set_spacing(Spacing::Alone);
  out.push(vantor::move(pound));
  out.push(attr.brackets);
}

}  // namespace item_fn_detail

void Body::to_tokens(TokenStream& out) const {
  if (received != nullptr) {
    out.push(*received);
    return;
  }
  // The chunks cover one run of trees, from the first chunk's start to the last one's end.
  const uint32_t begin = statements.empty() ? 0 : statements.front().begin;
  const uint32_t end = statements.empty() ? 0 : statements.back().end;
  TokenStream inside(Vec<TokenTree>(trees.data() + begin, trees.data() + end));
  out.push(TokenTree::group(Delimiter::Brace, vantor::move(inside), brace_span.whole,
                            brace_span.open, brace_span.close));
}

Result<ItemFn> ItemFn::parse(syntax::ParseStream& in) {
  ItemFn item;
  auto outer = syntax::parse_outer_attributes(in);
  if (!outer) return outer.take_error();
  item.outer_attributes = vantor::move(*outer);

  auto visibility = syntax::parse_visibility(in);
  if (!visibility) return visibility.take_error();
  item.visibility = vantor::move(*visibility);

  auto signature = syntax::parse_signature(in);
  if (!signature) return signature.take_error();
  item.signature = vantor::move(*signature);

  // The body group is taken as one tree, so that nothing inside it is entered by the cursor.
  if (!in.peek_group(Delimiter::Brace)) return in.expected_group(Delimiter::Brace);
  item.body_group = *in.next_tree();
  item.brace_span = {item.body_group.span(), item.body_group.span_open(),
                     item.body_group.span_close()};

  const TokenStream& trees = item.body_group.stream();
  Status inner = item_fn_detail::parse_leading_inner_attributes(trees, item.inner_attributes,
                                                                item.body_start_);
  if (!inner) return inner.take_error();
  item.statements = item_fn_detail::cut_statement_chunks(trees, item.body_start_);
  return item;
}

Body ItemFn::body() const {
  const TokenStream& trees = body_group.stream();
  // Zero means that no inner attribute was read, so the chunks span the entire group, even when it
  // is empty.
  const bool whole = body_start_ == 0;
  return Body{statements, Slice<TokenTree>(trees.trees()), whole ? &body_group : nullptr,
              brace_span};
}

// `i` must be below `statements.size()`, so callers rule out an empty body first, as tail_spans
// does. The slice borrows from `body_group`.
Slice<TokenTree> ItemFn::statement(size_t i) const {
  const TokenStream& trees = body_group.stream();
  const StatementChunk chunk = statements[i];
  return Slice<TokenTree>(trees.trees()).subspan(chunk.begin, chunk.end - chunk.begin);
}

TokenStream ItemFn::into_tokens(TokenStream&& prefix_tokens, TokenStream&& body_tokens,
                                TokenStream&& tail_tokens) && {
  TokenStream out;
  // The item is used up: its attributes' trees move to the output.
  out.reserve(outer_attributes.size() * 2 + inner_attributes.size() * 2);
  for (auto& attr : outer_attributes) {
    out.push(vantor::move(attr.pound));
    out.push(vantor::move(attr.brackets));
  }
  for (const auto& attr : inner_attributes) item_fn_detail::push_as_outer(attr, out);
  out.append(vantor::move(prefix_tokens));
  visibility.to_tokens(out);
  signature.to_tokens(out);
  body_tokens.append(vantor::move(tail_tokens));
  out.push(TokenTree::group(Delimiter::Brace, vantor::move(body_tokens), brace_span.whole,
                            brace_span.open, brace_span.close));
  return out;
}

}  // namespace vantor::entry
