#include "syntax/pat.h"

#include "syntax/attr.h"
#include "syntax/path.h"
#include "syntax/type.h"

namespace vantor::syntax {

Pat::Pat() = default;
Pat::Pat(Pat&& other) noexcept = default;
Pat::~Pat() = default;
PatField::PatField() = default;
PatField::PatField(PatField&& other) noexcept = default;
PatField::~PatField() = default;

namespace pat_detail {

// Replaces every invisible group of `tokens` (at this level, and inside invisible groups) by
// its contents: the pattern parser read through them, so the tree keeps none of them.
void append_without_invisible(const TokenStream& tokens, TokenStream& out) {
  for (const TokenTree& tree : tokens) {
    if (tree.is_group(Delimiter::None)) {
      append_without_invisible(tree.stream(), out);
    } else {
      out.push(tree);
    }
  }
}

TokenStream consumed_since(const ParseStream& begin, const ParseStream& now) {
  TokenStream out;
  append_without_invisible(now.tokens_since(begin), out);
  return out;
}

// The rules below fill a node the caller owns and return only a status, so that a nesting
// level costs one small frame per rule rather than a pattern-sized result per rule: the whole
// depth bound then stays far below a compiler thread's stack (the unit tests probe it).

// Ends a pattern kept as its tokens: everything consumed since `begin`.
Status finish_leaf(PatKind kind, const ParseStream& begin, const ParseStream& now, Pat& out) {
  out.kind = kind;
  out.tokens = consumed_since(begin, now);
  return {};
}

// A copy of the next token of `in` into `into`, moved in as the members' own moves do (the
// copying forms would compile for these calls alone).
void take_token(ParseStream& in, Opt<TokenTree>& into) { into.emplace(TokenTree(*in.next_tree())); }

// The same appended to `into`.
void take_token(ParseStream& in, Vec<TokenTree>& into) {
  into.push_back(TokenTree(*in.next_tree()));
}

bool peek_range_op(const ParseStream& in) { return in.peek_punct(".."); }

// A `-` directly followed by a literal, or a literal token, or `true`/`false`.
bool peek_lit_start(const ParseStream& in) {
  if (in.peek_literal()) return true;
  if (in.peek_punct("-") && in.peek_literal(1)) return true;
  return in.peek_keyword("true") || in.peek_keyword("false");
}

// Where a range bound (literal, negative number, path) begins.
bool peek_range_bound(const ParseStream& in) { return peek_lit_start(in) || peek_path(in); }

Status parse_lit_tokens(ParseStream& in) {
  if (in.peek_punct("-")) in.next_tree();
  if (in.peek_literal() || in.peek_keyword("true") || in.peek_keyword("false")) {
    in.next_tree();
    return {};
  }
  return in.expected("literal");
}

Status parse_range_bound(ParseStream& in) {
  if (peek_lit_start(in)) return parse_lit_tokens(in);
  if (peek_path(in)) {
    auto path = parse_path(in, PathStyle::Expr);
    if (!path) return path.take_error();
    return {};
  }
  return in.expected("range bound");
}

// From the range operator on: `..=b`, `...b`, `..b` or a bare `..` (half-open after a lower
// bound, the rest pattern without one).
Status parse_range_rest(ParseStream& in, const ParseStream& begin, bool has_lower, Pat& out) {
  if (in.peek_punct("..=") || in.peek_punct("...")) {
    for (int i = 0; i < 3; ++i) in.next_tree();
    if (Status s = parse_range_bound(in); !s) return s;
    return finish_leaf(PatKind::Range, begin, in, out);
  }
  in.next_tree();
  in.next_tree();
  if (peek_range_bound(in)) {
    if (Status s = parse_range_bound(in); !s) return s;
  } else if (!has_lower) {
    return finish_leaf(PatKind::Rest, begin, in, out);
  }
  return finish_leaf(PatKind::Range, begin, in, out);
}

Status parse_pat_into(ParseStream& in, bool allow_alternatives, Pat& out);

// Children separated by `,`, up to the end of a group's contents.
Status parse_pat_list(ParseStream& inner, Pat& out) {
  while (!inner.is_empty()) {
    inner.step();
    if (Status s = parse_pat_into(inner, true, out.elems.push_default()); !s) return s;
    if (inner.is_empty()) break;
    if (!inner.peek_punct(",")) return inner.expected("`,`");
    take_token(inner, out.seps);
  }
  return {};
}

GroupSpans spans_of(const TokenTree& group) {
  return {group.delimiter(), group.span(), group.span_open(), group.span_close()};
}

// The elements of `( ... )` or `[ ... ]`, after a tuple struct's path when there is one; the
// caller has seen the group.
Status parse_delimited_list(ParseStream& in, Pat& out) {
  const TokenTree* group = in.next_tree();
  out.group = spans_of(*group);
  ParseStream inner = in.enter(*group);
  return parse_pat_list(inner, out);
}

// `( ... )`: a tuple, unless it holds one pattern other than `..` and no comma.
Status parse_paren_or_tuple(ParseStream& in, Pat& out) {
  if (Status s = parse_delimited_list(in, out); !s) return s;
  bool paren = out.elems.size() == 1 && out.seps.empty() && out.elems[0].kind != PatKind::Rest;
  out.kind = paren ? PatKind::Paren : PatKind::Tuple;
  return {};
}

// `ref`? `mut`? name, with `@` and a sub-pattern when `allow_at`.
Status parse_ident_pat(ParseStream& in, bool allow_at, Pat& out) {
  out.kind = PatKind::Ident;
  if (in.peek_keyword("ref")) take_token(in, out.by_ref);
  if (in.peek_keyword("mut")) take_token(in, out.mutability);
  if (!in.peek_ident()) return in.expected("identifier");
  take_token(in, out.name);
  if (allow_at && in.peek_punct("@")) {
    take_token(in, out.at);
    return parse_pat_into(in, false, out.elems.push_default());
  }
  return {};
}

// `&p`, `&mut p`. `&&p` arrives as two `&` tokens: each is a reference pattern of its own.
Status parse_reference(ParseStream& in, Pat& out) {
  out.kind = PatKind::Reference;
  take_token(in, out.and_token);
  if (in.peek_keyword("mut")) take_token(in, out.mutability);
  return parse_pat_into(in, false, out.elems.push_default());
}

// `box` and a pattern (`box ref x` in a struct field's shorthand): kept verbatim.
Status parse_box(ParseStream& in, bool shorthand, Pat& out) {
  ParseStream begin = in.fork();
  in.next_tree();
  Pat inner;
  Status s = shorthand ? parse_ident_pat(in, false, inner) : parse_pat_into(in, false, inner);
  if (!s) return s;
  return finish_leaf(PatKind::Verbatim, begin, in, out);
}

// One field of a struct pattern; `..` is handled by the caller.
Status parse_field(ParseStream& in, PatField& f) {
  bool named = (in.peek_ident() || in.peek_literal()) && peek_single_colon(in, 1);
  if (named) {
    take_token(in, f.member);
    take_token(in, f.colon);
    return parse_pat_into(in, true, f.pat);
  }
  if (in.peek_keyword("box")) return parse_box(in, true, f.pat);
  return parse_ident_pat(in, false, f.pat);
}

// `{ fields }` after a struct's path; the caller has seen the group.
Status parse_struct_body(ParseStream& in, Pat& out) {
  const TokenTree* group = in.next_tree();
  ParseStream inner = in.enter(*group);
  out.kind = PatKind::Struct;
  out.group = spans_of(*group);
  while (!inner.is_empty()) {
    inner.step();
    ParseStream attrs_begin = inner.fork();
    auto attrs = parse_outer_attributes(inner);
    if (!attrs) return attrs.take_error();
    TokenStream attr_tokens = consumed_since(attrs_begin, inner);
    if (inner.peek_punct("..")) {
      out.rest = vantor::move(attr_tokens);
      out.rest.push(*inner.next_tree());
      out.rest.push(*inner.next_tree());
      if (!inner.is_empty()) return inner.expected("`}`");
      break;
    }
    PatField& field = out.fields.push_default();
    field.attrs = vantor::move(attr_tokens);
    if (Status s = parse_field(inner, field); !s) return s;
    if (inner.is_empty()) break;
    if (!inner.peek_punct(",")) return inner.expected("`,`");
    take_token(inner, out.seps);
  }
  return {};
}

// A path, then what follows it decides: a macro call, a struct or tuple struct, a range, a
// binding (one plain identifier), or the path itself.
Status parse_path_start(ParseStream& in, const ParseStream& begin, Pat& out) {
  if (in.peek_ident() && !in.peek_punct("::", 1) && !in.peek_punct("!", 1) &&
      !in.peek_group(Delimiter::Parenthesis, 1) && !in.peek_group(Delimiter::Brace, 1) &&
      !in.peek_punct("..", 1)) {
    return parse_ident_pat(in, true, out);
  }
  auto path = parse_path(in, PathStyle::Expr);
  if (!path) return path.take_error();
  if (peek_macro_bang(in)) {
    in.next_tree();
    in.next_tree();
    return finish_leaf(PatKind::Macro, begin, in, out);
  }
  if (in.peek_group(Delimiter::Parenthesis)) {
    out.kind = PatKind::TupleStruct;
    out.path = consumed_since(begin, in);
    return parse_delimited_list(in, out);
  }
  if (in.peek_group(Delimiter::Brace)) {
    out.path = consumed_since(begin, in);
    return parse_struct_body(in, out);
  }
  if (peek_range_op(in)) return parse_range_rest(in, begin, true, out);
  return finish_leaf(PatKind::Path, begin, in, out);
}

// One alternative: every pattern form but `|`.
Status parse_pat_alternative(ParseStream& in, Pat& out) {
  DepthGuard guard = in.descend();
  if (!guard.ok()) return in.too_deep();
  ParseStream begin = in.fork();
  if (in.peek_keyword("_")) {
    in.next_tree();
    return finish_leaf(PatKind::Wild, begin, in, out);
  }
  if (in.peek_punct("..")) return parse_range_rest(in, begin, false, out);
  if (peek_lit_start(in)) {
    if (Status s = parse_lit_tokens(in); !s) return s;
    if (peek_range_op(in)) return parse_range_rest(in, begin, true, out);
    return finish_leaf(PatKind::Lit, begin, in, out);
  }
  if (in.peek_punct("&")) return parse_reference(in, out);
  if (in.peek_group(Delimiter::Parenthesis)) return parse_paren_or_tuple(in, out);
  if (in.peek_group(Delimiter::Bracket)) {
    out.kind = PatKind::Slice;
    return parse_delimited_list(in, out);
  }
  if (in.peek_keyword("ref") || in.peek_keyword("mut")) return parse_ident_pat(in, true, out);
  if (in.peek_keyword("box")) return parse_box(in, false, out);
  if (in.peek_keyword("const") && in.peek_group(Delimiter::Brace, 1)) {
    in.next_tree();
    in.next_tree();
    return finish_leaf(PatKind::Const, begin, in, out);
  }
  if (peek_path(in)) return parse_path_start(in, begin, out);
  // The error names the rule, not its dozen starts.
  return in.expected("pattern");
}

// After the first alternative (already in `out`) or a leading `|`: the rest of an or-pattern.
Status parse_or_rest(ParseStream& in, bool leading, Pat& out) {
  // The first alternative leaves `out`, which starts over as the or-pattern: destroyed and
  // made anew in place, as a pattern is never assigned.
  Pat first = vantor::move(out);
  out.~Pat();
  ::new (static_cast<void*>(&out)) Pat();
  out.kind = PatKind::Or;
  if (leading) {
    take_token(in, out.leading_vert);
    if (Status s = parse_pat_alternative(in, out.elems.push_default()); !s) return s;
  } else {
    // Moved into a slot made as the alternatives after it are: no list move-in to compile.
    Pat& slot = out.elems.push_default();
    slot.~Pat();
    ::new (static_cast<void*>(&slot)) Pat(vantor::move(first));
  }
  while (peek_single_bar(in)) {
    in.step();
    take_token(in, out.seps);
    if (Status s = parse_pat_alternative(in, out.elems.push_default()); !s) return s;
  }
  return {};
}

// A pattern; with `allow_alternatives`, an optional leading `|` and `|`-separated
// alternatives, which make an or-pattern (a single one without `|` stays itself).
Status parse_pat_into(ParseStream& in, bool allow_alternatives, Pat& out) {
  if (!allow_alternatives) return parse_pat_alternative(in, out);
  if (peek_single_bar(in)) return parse_or_rest(in, true, out);
  if (Status s = parse_pat_alternative(in, out); !s) return s;
  if (peek_single_bar(in)) return parse_or_rest(in, false, out);
  return {};
}

void print_group(const GroupSpans& g, TokenStream&& contents, TokenStream& out) {
  out.push(TokenTree::group(g.delimiter, vantor::move(contents), g.whole, g.open, g.close));
}

void print_separated(const Vec<Pat>& elems, const Vec<TokenTree>& seps, TokenStream& out) {
  for (size_t i = 0; i < elems.size(); ++i) {
    elems[i].to_tokens(out);
    if (i < seps.size()) out.push(seps[i]);
  }
}

void push_if(const Opt<TokenTree>& tree, TokenStream& out) {
  if (tree) out.push(*tree);
}

void print_each(const Vec<Pat>& elems, TokenStream& out) {
  for (size_t i = 0; i < elems.size(); ++i) elems[i].to_tokens(out);
}

}  // namespace pat_detail

void Pat::to_tokens(TokenStream& out) const {
  switch (kind) {
  VANTOR_PAT_TOKEN_KINDS:
    out.append(tokens);
    return;
    case PatKind::Ident:
      pat_detail::push_if(by_ref, out);
      pat_detail::push_if(mutability, out);
      pat_detail::push_if(name, out);
      pat_detail::push_if(at, out);
      pat_detail::print_each(elems, out);
      return;
    case PatKind::Reference:
      pat_detail::push_if(and_token, out);
      pat_detail::push_if(mutability, out);
      pat_detail::print_each(elems, out);
      return;
    case PatKind::Or:
      pat_detail::push_if(leading_vert, out);
      pat_detail::print_separated(elems, seps, out);
      return;
    case PatKind::Type:
      pat_detail::print_each(elems, out);
      pat_detail::push_if(colon, out);
      out.append(ty);
      return;
    case PatKind::TupleStruct:
      out.append(path);
      [[fallthrough]];
    case PatKind::Paren:
    case PatKind::Slice:
    case PatKind::Tuple: {
      TokenStream contents;
      pat_detail::print_separated(elems, seps, contents);
      pat_detail::print_group(group, vantor::move(contents), out);
      return;
    }
    case PatKind::Struct: {
      out.append(path);
      TokenStream contents;
      for (size_t i = 0; i < fields.size(); ++i) {
        fields[i].to_tokens(contents);
        if (i < seps.size()) contents.push(seps[i]);
      }
      contents.append(rest);
      pat_detail::print_group(group, vantor::move(contents), out);
      return;
    }
  }
}

void PatField::to_tokens(TokenStream& out) const {
  out.append(attrs);
  pat_detail::push_if(member, out);
  pat_detail::push_if(colon, out);
  pat.to_tokens(out);
}

Result<Pat> parse_pat_single(ParseStream& in) {
  Pat p;
  if (Status s = pat_detail::parse_pat_into(in, false, p); !s) return s.take_error();
  return p;
}

}  // namespace vantor::syntax

namespace vantor {
template void Result<syntax::Pat>::destroy();
}  // namespace vantor
