#include "syntax/attr.h"

namespace vantor::syntax {

Meta::Meta() = default;
Meta::Meta(Meta&& other) noexcept = default;
Meta::~Meta() = default;
Attribute::Attribute() = default;
Attribute::Attribute(Attribute&& other) noexcept = default;
Attribute::~Attribute() = default;

namespace attr_detail {

// The path of a meta item: a path without arguments, or the single keyword `unsafe`.
Result<Path> parse_meta_path(ParseStream& in) {
  if (in.peek_keyword("unsafe")) {
    ParseStream begin = in.fork();
    Path path;
    path.segments.push_default().ident = *in.next_tree();
    in.append_tokens_since(begin, path.tokens);
    return path;
  }
  return parse_path(in, PathStyle::Mod);
}

// The value after `=`: a literal when one literal is all that is left of the stream, else an
// expression; read into `value` (an empty one) where it stands.
Status read_meta_value(ParseStream& in, Expr& value) {
  ParseStream begin = in.fork();
  size_t n = peek_literal_tokens(in);
  if (n > 0 && in.peek_tree(n) == nullptr) {
    for (size_t i = 0; i < n; ++i) in.next_tree();
    value.kind = ExprKind::Lit;
  } else if (in.peek_punct("#") && in.peek_group(Delimiter::Bracket, 1)) {
    return in.error("unexpected attribute inside of attribute");
  } else {
    auto kind = expr_detail::parse_full(in, {});
    if (!kind) return kind.take_error();
    value.kind = *kind;
  }
  in.append_tokens_since(begin, value.tokens);
  return {};
}

Status read_meta_item(ParseStream& in, Meta& meta) {
  ParseStream begin = in.fork();
  auto path = parse_meta_path(in);
  if (!path) return path.take_error();
  meta.path = vantor::move(*path);
  if (in.peek_group(Delimiter::Parenthesis) || in.peek_group(Delimiter::Bracket) ||
      in.peek_group(Delimiter::Brace)) {
    meta.kind = MetaKind::List;
    meta.list.push(*in.next_tree());
  } else if (peek_single_eq(in)) {
    meta.kind = MetaKind::NameValue;
    meta.eq.push(*in.next_tree());
    if (Status value = read_meta_value(in, meta.value); !value) return value;
  }
  in.append_tokens_since(begin, meta.tokens);
  return {};
}

// An identifier that a meta item's path is made of alone: not a keyword (so not `unsafe`, nor
// `self` and its kin, which the path rule reads), not inside an invisible group.
bool is_plain_name(const TokenTree& t) { return t.is_ident() && !is_keyword(t.text()); }

// Whether the contents have the forms nearly every attribute takes: `name`, `name(...)` (any
// delimiter but an invisible one) and `name = literal`. They are exactly the contents for
// which the grammar below reads a one-segment path and its rest with no choice to make, so
// checking them needs no parse, and `read_simple_meta` builds the item the grammar would.
bool is_simple_meta(const TokenStream& contents) {
  const size_t n = contents.size();
  if (n == 0 || n > 3 || !is_plain_name(contents[0])) return false;
  if (n == 2) return contents[1].is_group() && contents[1].delimiter() != Delimiter::None;
  // A literal after the `=` rules out `==` and `=>`.
  if (n == 3) return contents[1].is_punct('=') && contents[2].is_literal();
  return true;
}

Meta read_simple_meta(const TokenStream& contents) {
  Meta meta;
  if (contents.size() == 2) {
    meta.kind = MetaKind::List;
    meta.list.push(contents[1]);
  } else if (contents.size() == 3) {
    meta.kind = MetaKind::NameValue;
    meta.eq.push(contents[1]);
    meta.value.kind = ExprKind::Lit;
    meta.value.tokens.push(contents[2]);
  }
  meta.path.segments.push_default().ident = contents[0];
  meta.path.tokens.push(contents[0]);
  meta.tokens = contents;
  return meta;
}

// The meta item of an attribute's brackets, from their contents, which it uses up wholly.
Status read_bracket_contents(ParseStream& contents, Meta& meta) {
  if (Status item = read_meta_item(contents, meta); !item) return item;
  return contents.finish();
}

// Reads an attribute into `attr`, in place in the item's list (an item may carry thousands);
// `brackets` is its bracket group, which the caller has looked at already.
Status parse_attribute(ParseStream& in, const TokenTree& brackets, bool inner, Attribute& attr) {
  attr.pound = *in.next_tree();
  if (inner) attr.bang.push(*in.next_tree());
  attr.brackets = *in.next_tree();
  if (is_simple_meta(brackets.stream())) return {};
  ParseStream contents = in.enter(brackets);
  Meta meta;
  return read_bracket_contents(contents, meta);
}

// The bracket group of the outer attribute that starts here (`#` then the group), or null.
// (Two looks at the trees, not a punctuation rule: an item may carry thousands of doc
// comments.)
const TokenTree* outer_attribute_brackets(const ParseStream& in) {
  const TokenTree* pound = in.peek_tree();
  if (pound == nullptr || !pound->is_punct('#')) return nullptr;
  const TokenTree* brackets = in.peek_tree(1);
  return brackets != nullptr && brackets->is_group(Delimiter::Bracket) ? brackets : nullptr;
}

// How many outer attributes start here: the list of an item with many doc comments is then
// made once, at its size.
size_t count_outer_attributes(ParseStream in) {
  size_t count = 0;
  while (outer_attribute_brackets(in) != nullptr) {
    in.next_tree();
    in.next_tree();
    ++count;
  }
  return count;
}

}  // namespace attr_detail

Opt<Lit> Meta::literal() const {
  if (kind != MetaKind::NameValue) return none;
  if (value.kind != ExprKind::Lit && value.kind != ExprKind::Group) return none;
  // Read through invisible groups around the literal (a `macro_rules!` fragment): one that
  // holds nothing but a literal is that literal, wherever the item stands in the list.
  ParseState state;
  ParseStream in(state, value.tokens);
  // Its trees counted first, so that the literal read is returned as it is made.
  ParseStream rest = in.fork();
  const size_t n = peek_literal_tokens(rest);
  for (size_t i = 0; i < n; ++i) rest.next_tree();
  if (n == 0 || !rest.is_empty() || state.stuck) return none;
  return read_lit(in);
}

const TokenTree* Attribute::simple_name() const {
  const TokenStream& contents = brackets.stream();
  return attr_detail::is_simple_meta(contents) ? &contents[0] : nullptr;
}

Result<Meta> Attribute::meta() const {
  const TokenStream& contents = brackets.stream();
  if (attr_detail::is_simple_meta(contents)) return attr_detail::read_simple_meta(contents);
  ParseState state;
  ParseStream in(state, contents, brackets.span_close());
  Meta meta;
  Status read = attr_detail::read_bracket_contents(in, meta);
  if (state.stuck) return stuck_parse_error();
  if (!read) return read.take_error();
  return meta;
}

void Attribute::to_tokens(TokenStream& out) const {
  out.push(pound);
  out.append(bang);
  out.push(brackets);
}

Result<Vec<Attribute>> parse_outer_attributes(ParseStream& in) {
  Vec<Attribute> attrs;
  attrs.reserve(attr_detail::count_outer_attributes(in));
  while (const TokenTree* brackets = attr_detail::outer_attribute_brackets(in)) {
    in.step();
    Status read = attr_detail::parse_attribute(in, *brackets, false, attrs.push_default());
    if (!read) return read.take_error();
  }
  return attrs;
}

Result<Vec<Attribute>> parse_inner_attributes(ParseStream& in) {
  Vec<Attribute> attrs;
  while (in.peek_punct("#") && in.peek_punct("!", 1) && in.peek_group(Delimiter::Bracket, 2)) {
    const TokenTree& brackets = *in.peek_tree(2);
    in.step();
    Status read = attr_detail::parse_attribute(in, brackets, true, attrs.push_default());
    if (!read) return read.take_error();
  }
  return attrs;
}

namespace attr_detail {

// Meta items separated by `,`, to the end of the stream, appended to `items`.
Status read_meta_items(ParseStream& in, Vec<Meta>& items) {
  while (!in.is_empty()) {
    in.step();
    if (Status item = read_meta_item(in, items.push_default()); !item) return item;
    if (in.is_empty()) break;
    if (Status comma = in.expect_punct(","); !comma) return comma;
  }
  return {};
}

}  // namespace attr_detail

Result<Vec<Meta>> parse_meta_list(const TokenStream& args) {
  // As `parse_all` reads a rule, for the one rule here: the items run to the end of the stream.
  ParseState state;
  ParseStream in(state, args);
  Vec<Meta> items;
  Status read = attr_detail::read_meta_items(in, items);
  if (state.stuck) return stuck_parse_error();
  if (!read) return read.take_error();
  return items;
}

}  // namespace vantor::syntax

namespace vantor {
template void Vec<syntax::Attribute>::drop_all();
template void Vec<syntax::Attribute>::drop_from(size_t);
template void Vec<syntax::Meta>::drop_all();
template void Vec<syntax::Meta>::drop_from(size_t);
template Result<Vec<syntax::Attribute>>::Result(MacroError&&);
template void Result<Vec<syntax::Attribute>>::destroy();
template void Result<Vec<syntax::Meta>>::destroy();
template void Result<syntax::Meta>::destroy();
}  // namespace vantor
