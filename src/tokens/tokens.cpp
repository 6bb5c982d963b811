#include "tokens/tokens.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vantor {

// Out of line, the members of trees and streams that both units of the plug-in call: an inline
// member is compiled in each unit that calls it, these once. Each call stays one call.
void TokenTree::share() const {
  if (kind_ == TreeKind::Group)
    ++u_.group.contents->owners;
  else if (owns_block())
    ++u_.block->owners;
}

void TokenTree::release() {
  if (kind_ == TreeKind::Group) {
    release_contents(u_.group.contents);
  } else if (owns_block() && --u_.block->owners == 0) {
    vec_detail::deallocate(u_.block);
  }
}

TokenTree::TokenTree() = default;
TokenTree::TokenTree(const TokenTree& other)
    : kind_(other.kind_),
      delimiter_(other.delimiter_),
      spacing_(other.spacing_),
      ch_(other.ch_),
      span_(other.span_),
      origin_(other.origin_),
      size_(other.size_),
      u_(other.u_) {
  if (kind_ == TreeKind::Group || size_ > inline_text) share();  // as in the destructor
}

TokenTree::TokenTree(TokenTree&& other) noexcept
    : kind_(other.kind_),
      delimiter_(other.delimiter_),
      spacing_(other.spacing_),
      ch_(other.ch_),
      span_(other.span_),
      origin_(other.origin_),
      size_(other.size_),
      u_(other.u_) {
  other.kind_ = TreeKind::Punct;  // owns nothing now
  other.size_ = 0;
}

void TokenTree::take_fields(const TokenTree& other) {
  kind_ = other.kind_;
  delimiter_ = other.delimiter_;
  spacing_ = other.spacing_;
  ch_ = other.ch_;
  span_ = other.span_;
  origin_ = other.origin_;
  size_ = other.size_;
  u_ = other.u_;
}

TokenTree& TokenTree::operator=(const TokenTree& other) {
  other.share();
  release();
  take_fields(other);
  return *this;
}

TokenTree& TokenTree::operator=(TokenTree&& other) noexcept {
  if (this == &other) return *this;
  release();
  take_fields(other);
  other.kind_ = TreeKind::Punct;
  other.size_ = 0;
  return *this;
}

StrView TokenTree::text() const {
  if (kind_ == TreeKind::Group) return {};
  if (size_ <= inline_text) return {u_.chars, size_};
  if (size_ != text_with_host) return {u_.block->chars(), size_};
  return u_.host.source->text(u_.host.handle);
}

// Most trees own nothing (a punctuation, a short text) and are let go without a call of
// `release`, which counts where every tree of a call is copied and destroyed unoptimised.
TokenTree::~TokenTree() {
  if (kind_ == TreeKind::Group || size_ > inline_text) release();
}

bool TokenTree::is_group() const { return kind_ == TreeKind::Group; }
bool TokenTree::is_ident() const { return kind_ == TreeKind::Ident; }
bool TokenTree::is_literal() const { return kind_ == TreeKind::Literal; }
bool TokenTree::is_punct(char ch) const { return kind_ == TreeKind::Punct && ch_ == ch; }
bool TokenTree::is_group(Delimiter d) const { return kind_ == TreeKind::Group && delimiter_ == d; }
bool TokenTree::is_ident(StrView text) const {
  return kind_ == TreeKind::Ident && this->text() == text;
}
Span TokenTree::span() const { return span_; }
Span TokenTree::span_open() const { return kind_ == TreeKind::Group ? u_.group.open : span_; }
Span TokenTree::span_close() const { return kind_ == TreeKind::Group ? u_.group.close : span_; }

bool TokenStream::empty() const { return trees_.empty(); }
size_t TokenStream::size() const { return trees_.size(); }
const TokenTree& TokenStream::operator[](size_t i) const { return trees_[i]; }
const TokenTree& TokenStream::front() const { return trees_.front(); }
const TokenTree* TokenStream::begin() const { return trees_.begin(); }
const TokenTree* TokenStream::end() const { return trees_.end(); }

TokenStream::TokenStream() = default;
TokenStream::TokenStream(const TokenStream& other) = default;
TokenStream::TokenStream(TokenStream&& other) noexcept = default;
TokenStream& TokenStream::operator=(const TokenStream& other) = default;
TokenStream& TokenStream::operator=(TokenStream&& other) noexcept = default;
TokenStream::~TokenStream() = default;

void TokenStream::push(const TokenTree& tree) { trees_.push_back(tree); }
void TokenStream::push(TokenTree&& tree) { trees_.push_back(vantor::move(tree)); }
void TokenStream::push_ident(StrView text, Span span) {
  ::new (static_cast<void*>(trees_.push_slot())) TokenTree(TokenTree::ident(text, span));
}
void TokenStream::push_punct(char ch, Spacing spacing, Span span) {
  ::new (static_cast<void*>(trees_.push_slot())) TokenTree(TokenTree::punct(ch, spacing, span));
}
void TokenStream::push_literal(StrView text, Span span) {
  ::new (static_cast<void*>(trees_.push_slot())) TokenTree(TokenTree::literal(text, span));
}
void TokenStream::push_group(Delimiter delimiter, TokenStream&& stream, Span span) {
  ::new (static_cast<void*>(trees_.push_slot()))
      TokenTree(TokenTree::group(delimiter, vantor::move(stream), span, span, span));
}
void TokenStream::append(const TokenStream& other) { trees_.append(other.begin(), other.end()); }
void TokenStream::reserve(size_t n) { trees_.reserve(n); }
void TokenStream::clear() { trees_.clear(); }

void TokenTree::set_text(StrView text) {
  size_ = static_cast<uint32_t>(text.size());
  if (text.size() <= inline_text) {
    if (!text.empty()) std::memcpy(u_.chars, text.data(), text.size());
    return;
  }
  void* memory = vec_detail::allocate(sizeof(TextBlock) + text.size());
  u_.block = ::new (memory) TextBlock;
  std::memcpy(u_.block->chars(), text.data(), text.size());
}

GroupContents* TokenTree::new_contents() {
  return ::new (vec_detail::allocate(sizeof(GroupContents))) GroupContents;
}

TokenTree TokenTree::ident(StrView text, Span span) {
  TokenTree t;
  t.kind_ = TreeKind::Ident;
  t.span_ = span;
  t.set_text(text);
  return t;
}

TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree t;
  t.kind_ = TreeKind::Punct;
  t.ch_ = ch;
  t.spacing_ = spacing;
  t.span_ = span;
  return t;
}

TokenTree TokenTree::literal(StrView text, Span span) {
  TokenTree t;
  t.kind_ = TreeKind::Literal;
  t.span_ = span;
  t.set_text(text);
  return t;
}

TokenTree TokenTree::group(Delimiter delimiter, TokenStream&& stream, Span span) {
  return group(delimiter, vantor::move(stream), span, span, span);
}

TokenTree TokenTree::group(Delimiter delimiter, TokenStream&& stream, Span whole, Span open,
                           Span close) {
  TokenTree t;
  t.delimiter_ = delimiter;
  t.span_ = whole;
  t.u_.group.contents = new_contents();
  t.u_.group.contents->stream = vantor::move(stream);
  t.u_.group.open = open;
  t.u_.group.close = close;
  t.kind_ = TreeKind::Group;
  return t;
}

// A source that sends every text with its token is never asked for one (the decoder refuses a
// bare token from it), and a source that opens nothing gives empty contents.
StrView GroupSource::text(uint32_t) const { return "_"; }
TokenStream GroupSource::open(uint32_t) const { return {}; }

void TokenTree::set_spacing(Spacing spacing) {
  if (spacing_ != spacing) origin_ = no_origin;
  spacing_ = spacing;
}

const TokenStream& TokenTree::stream() const {
  // Every caller looks at the kind first: the contents of a token that is not a group do not
  // exist, and reading them would read the text as a pointer.
  if (kind_ != TreeKind::Group) std::abort();
  GroupContents& c = *u_.group.contents;
  if (c.source != nullptr) {
    const GroupSource* source = c.source;
    c.source = nullptr;
    c.stream = source->open(c.handle);
  }
  return c.stream;
}

void TokenTree::release_contents(GroupContents* contents) {
  if (--contents->owners != 0) return;
  // Takes nested groups apart with a work list, so destroying a deeply nested tree cannot
  // overflow the stack. The list lives on the stack until it outgrows `nearby`.
  GroupContents* nearby[16];
  size_t near_count = 0;
  Vec<GroupContents*> far;
  GroupContents* next = contents;
  while (next != nullptr) {
    for (TokenTree& t : next->stream.trees()) {
      if (t.kind_ != TreeKind::Group) continue;
      GroupContents* nested = t.u_.group.contents;
      t.kind_ = TreeKind::Punct;  // detached: owns nothing now
      if (--nested->owners != 0) continue;
      if (near_count < 16)
        nearby[near_count++] = nested;
      else
        far.push_back(nested);
    }
    next->~GroupContents();
    vec_detail::deallocate(next);
    if (!far.empty()) {
      next = far.back();
      far.pop_back();
    } else {
      next = near_count > 0 ? nearby[--near_count] : nullptr;
    }
  }
}

void TokenStream::append(TokenStream&& other) {
  if (trees_.empty()) {
    trees_ = vantor::move(other.trees_);
    return;
  }
  trees_.reserve(trees_.size() + other.trees_.size());
  for (TokenTree& tree : other.trees_) trees_.push_back(static_cast<TokenTree&&>(tree));
  other.trees_.clear();
}

template void Vec<TokenTree>::drop_all();
template void Vec<TokenTree>::drop_from(size_t);
template void Vec<TokenTree>::take_elements(Vec<TokenTree>&);
template void Vec<TokenTree>::push_moved(TokenTree&&);
template void Vec<TokenTree>::append_copies(const TokenTree*, const TokenTree*);
template void Vec<TokenStream>::drop_all();
template void Vec<TokenStream>::drop_from(size_t);

}  // namespace vantor
