#include "tokens/tokens.h"

namespace vantor {

TokenTree TokenTree::ident(std::string_view text, Span span) {
  TokenTree t;
  t.kind_ = TreeKind::Ident;
  t.text_ = text;
  t.span_ = t.open_ = t.close_ = span;
  return t;
}

TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree t;
  t.kind_ = TreeKind::Punct;
  t.ch_ = ch;
  t.spacing_ = spacing;
  t.span_ = t.open_ = t.close_ = span;
  return t;
}

TokenTree TokenTree::literal(std::string_view text, Span span) {
  TokenTree t;
  t.kind_ = TreeKind::Literal;
  t.text_ = text;
  t.span_ = t.open_ = t.close_ = span;
  return t;
}

TokenTree TokenTree::group(Delimiter delimiter, TokenStream stream, Span span) {
  return group(delimiter, std::move(stream), span, span, span);
}

TokenTree TokenTree::group(Delimiter delimiter, TokenStream stream, Span whole, Span open,
                           Span close) {
  TokenTree t;
  t.kind_ = TreeKind::Group;
  t.delimiter_ = delimiter;
  t.span_ = whole;
  t.open_ = open;
  t.close_ = close;
  t.contents_ = std::make_shared<GroupContents>();
  t.contents_->stream = std::move(stream);
  return t;
}

TokenTree TokenTree::unopened_group(Delimiter delimiter, Span whole, Span open, Span close,
                                    uint32_t handle, const GroupSource* source) {
  TokenTree t;
  t.kind_ = TreeKind::Group;
  t.delimiter_ = delimiter;
  t.span_ = whole;
  t.open_ = open;
  t.close_ = close;
  t.origin_ = handle;
  t.contents_ = std::make_shared<GroupContents>();
  t.contents_->source = source;
  t.contents_->handle = handle;
  return t;
}

void TokenTree::set_span(Span span) {
  span_ = open_ = close_ = span;
  origin_ = no_origin;
}

void TokenTree::set_spacing(Spacing spacing) {
  if (spacing_ != spacing) origin_ = no_origin;
  spacing_ = spacing;
}

const TokenStream& TokenTree::stream() const {
  if (!contents_) throw InternalError{"the contents of a token that is not a group were read"};
  GroupContents& c = *contents_;
  if (c.source != nullptr) {
    const GroupSource* source = c.source;
    c.source = nullptr;
    c.stream = source->open(c.handle);
  }
  return c.stream;
}

bool TokenTree::is_opened() const { return !contents_ || contents_->source == nullptr; }

namespace tokens_detail {

// Moves out the nested groups that nobody else holds, leaving `stream` shallow to destroy.
void take_sole_groups(TokenStream& stream, std::vector<std::shared_ptr<GroupContents>>& pending,
                      std::shared_ptr<GroupContents> TokenTree::*contents) {
  for (TokenTree& t : stream.trees()) {
    std::shared_ptr<GroupContents>& c = t.*contents;
    if (c && c.use_count() == 1 && !c->stream.empty()) pending.push_back(std::move(c));
  }
}

}  // namespace tokens_detail

GroupContents::~GroupContents() {
  bool nested = false;
  for (const TokenTree& t : stream)
    nested = nested || (t.is_group() && t.contents_ && !t.contents_->stream.empty());
  if (!nested) return;
  std::vector<std::shared_ptr<GroupContents>> pending;
  tokens_detail::take_sole_groups(stream, pending, &TokenTree::contents_);
  while (!pending.empty()) {
    std::shared_ptr<GroupContents> g = std::move(pending.back());
    pending.pop_back();
    tokens_detail::take_sole_groups(g->stream, pending, &TokenTree::contents_);
  }
}

void TokenStream::append(TokenStream&& other) {
  if (trees_.empty()) {
    trees_ = std::move(other.trees_);
    return;
  }
  trees_.insert(trees_.end(), std::make_move_iterator(other.trees_.begin()),
                std::make_move_iterator(other.trees_.end()));
}

}  // namespace vantor
