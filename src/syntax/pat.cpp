#include "syntax/pat.h"

#include "syntax/attr.h"
#include "syntax/path.h"
#include "syntax/type.h"

namespace vantor::syntax {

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

Pat leaf(PatKind kind, const ParseStream& begin, const ParseStream& now) {
  Pat p;
  p.kind = kind;
  p.tokens = consumed_since(begin, now);
  return p;
}

TokenTree take_token(ParseStream& in) { return *in.next_tree(); }

// `|` that separates alternatives (not `||` or `|=`).
bool peek_or_bar(const ParseStream& in) {
  return in.peek_punct("|") && !in.peek_punct("||") && !in.peek_punct("|=");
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

// After a lower bound: `..=b`, `...b`, `..b` or `..`. The range operator is next.
Result<Pat> parse_range_rest(ParseStream& in, const ParseStream& begin) {
  if (in.peek_punct("..=") || in.peek_punct("...")) {
    for (int i = 0; i < 3; ++i) in.next_tree();
    if (Status s = parse_range_bound(in); !s) return s.take_error();
  } else {
    in.next_tree();
    in.next_tree();
    if (peek_range_bound(in)) {
      if (Status s = parse_range_bound(in); !s) return s.take_error();
    }
  }
  return leaf(PatKind::Range, begin, in);
}

Result<Pat> parse_pat(ParseStream& in, bool allow_alternatives);

// Children separated by `,`, up to the end of a group's contents.
Status parse_pat_list(ParseStream& inner, Pat& out) {
  while (!inner.is_empty()) {
    inner.step();
    auto elem = parse_pat(inner, true);
    if (!elem) return elem.take_error();
    out.elems.push_back(std::move(*elem));
    if (inner.is_empty()) break;
    if (!inner.peek_punct(",")) return inner.expected("`,`");
    out.seps.push_back(take_token(inner));
  }
  return {};
}

GroupSpans spans_of(const TokenTree& group) {
  return {group.delimiter(), group.span(), group.span_open(), group.span_close()};
}

// `( ... )`: a tuple, unless it holds one pattern other than `..` and no comma.
Result<Pat> parse_paren_or_tuple(ParseStream& in) {
  const TokenTree* group = nullptr;
  auto inner = in.parse_group(Delimiter::Parenthesis, &group);
  if (!inner) return inner.take_error();
  Pat p;
  p.group = spans_of(*group);
  if (Status s = parse_pat_list(*inner, p); !s) return s.take_error();
  bool paren = p.elems.size() == 1 && p.seps.empty() && p.elems[0].kind != PatKind::Rest;
  p.kind = paren ? PatKind::Paren : PatKind::Tuple;
  return p;
}

Result<Pat> parse_slice(ParseStream& in) {
  const TokenTree* group = nullptr;
  auto inner = in.parse_group(Delimiter::Bracket, &group);
  if (!inner) return inner.take_error();
  Pat p;
  p.kind = PatKind::Slice;
  p.group = spans_of(*group);
  if (Status s = parse_pat_list(*inner, p); !s) return s.take_error();
  return p;
}

// `ref`? `mut`? name, with `@` and a sub-pattern when `allow_at`.
Result<Pat> parse_ident_pat(ParseStream& in, bool allow_at) {
  Pat p;
  p.kind = PatKind::Ident;
  if (in.peek_keyword("ref")) p.by_ref = take_token(in);
  if (in.peek_keyword("mut")) p.mutability = take_token(in);
  auto name = in.parse_ident();
  if (!name) return name.take_error();
  p.name = std::move(*name);
  if (allow_at && in.peek_punct("@")) {
    p.at = take_token(in);
    auto sub = parse_pat(in, false);
    if (!sub) return sub.take_error();
    p.elems.push_back(std::move(*sub));
  }
  return p;
}

// `box` and a pattern: kept verbatim.
Result<Pat> parse_box(ParseStream& in, const ParseStream& begin) {
  in.next_tree();
  auto inner = parse_pat(in, false);
  if (!inner) return inner.take_error();
  return leaf(PatKind::Verbatim, begin, in);
}

// One field of a struct pattern; `..` is handled by the caller.
Result<PatField> parse_field(ParseStream& in, TokenStream attrs) {
  PatField f;
  f.attrs = std::move(attrs);
  bool named =
      (in.peek_ident() || in.peek_literal()) && in.peek_punct(":", 1) && !in.peek_punct("::", 1);
  if (named) {
    f.member = take_token(in);
    f.colon = take_token(in);
    auto pat = parse_pat(in, true);
    if (!pat) return pat.take_error();
    f.pat = std::move(*pat);
    return f;
  }
  if (in.peek_keyword("box")) {
    ParseStream begin = in.fork();
    in.next_tree();
    auto inner = parse_ident_pat(in, false);
    if (!inner) return inner.take_error();
    f.pat = leaf(PatKind::Verbatim, begin, in);
    return f;
  }
  auto pat = parse_ident_pat(in, false);
  if (!pat) return pat.take_error();
  f.pat = std::move(*pat);
  return f;
}

Result<Pat> parse_struct_body(ParseStream& in, TokenStream path) {
  const TokenTree* group = nullptr;
  auto body = in.parse_group(Delimiter::Brace, &group);
  if (!body) return body.take_error();
  ParseStream& inner = *body;
  Pat p;
  p.kind = PatKind::Struct;
  p.path = std::move(path);
  p.group = spans_of(*group);
  while (!inner.is_empty()) {
    inner.step();
    ParseStream attrs_begin = inner.fork();
    auto attrs = parse_outer_attributes(inner);
    if (!attrs) return attrs.take_error();
    TokenStream attr_tokens = consumed_since(attrs_begin, inner);
    if (inner.peek_punct("..")) {
      p.rest = std::move(attr_tokens);
      p.rest.push(take_token(inner));
      p.rest.push(take_token(inner));
      if (!inner.is_empty()) return inner.expected("`}`");
      break;
    }
    auto field = parse_field(inner, std::move(attr_tokens));
    if (!field) return field.take_error();
    p.fields.push_back(std::move(*field));
    if (inner.is_empty()) break;
    if (!inner.peek_punct(",")) return inner.expected("`,`");
    p.seps.push_back(take_token(inner));
  }
  return p;
}

// A path, then what follows it decides: a macro call, a struct or tuple struct, a range, a
// binding (one plain identifier), or the path itself.
Result<Pat> parse_path_start(ParseStream& in, const ParseStream& begin) {
  if (in.peek_ident() && !in.peek_punct("::", 1) && !in.peek_punct("!", 1) &&
      !in.peek_group(Delimiter::Parenthesis, 1) && !in.peek_group(Delimiter::Brace, 1) &&
      !in.peek_punct("..", 1)) {
    return parse_ident_pat(in, true);
  }
  auto path = parse_path(in, PathStyle::Expr);
  if (!path) return path.take_error();
  if (in.peek_punct("!") && !in.peek_punct("!=")) {
    const TokenTree* bang_next = in.peek_tree(1);
    if (bang_next && bang_next->is_group() && !bang_next->is_group(Delimiter::None)) {
      in.next_tree();
      in.next_tree();
      return leaf(PatKind::Macro, begin, in);
    }
  }
  if (in.peek_group(Delimiter::Parenthesis)) {
    Pat p;
    p.kind = PatKind::TupleStruct;
    p.path = consumed_since(begin, in);
    const TokenTree* group = nullptr;
    auto inner = in.parse_group(Delimiter::Parenthesis, &group);
    if (!inner) return inner.take_error();
    p.group = spans_of(*group);
    if (Status s = parse_pat_list(*inner, p); !s) return s.take_error();
    return p;
  }
  if (in.peek_group(Delimiter::Brace)) return parse_struct_body(in, consumed_since(begin, in));
  if (peek_range_op(in)) return parse_range_rest(in, begin);
  return leaf(PatKind::Path, begin, in);
}

// One alternative: every pattern form but `|`.
Result<Pat> parse_pat_alternative(ParseStream& in) {
  DepthGuard guard = in.descend();
  if (!guard.ok()) return in.too_deep();
  ParseStream begin = in.fork();

  if (in.peek_keyword("_")) {
    in.next_tree();
    return leaf(PatKind::Wild, begin, in);
  }
  if (in.peek_punct("..")) {
    if (in.peek_punct("..=") || in.peek_punct("...")) return parse_range_rest(in, begin);
    in.next_tree();
    in.next_tree();
    if (peek_range_bound(in)) {
      if (Status s = parse_range_bound(in); !s) return s.take_error();
      return leaf(PatKind::Range, begin, in);
    }
    return leaf(PatKind::Rest, begin, in);
  }
  if (peek_lit_start(in)) {
    if (Status s = parse_lit_tokens(in); !s) return s.take_error();
    if (peek_range_op(in)) return parse_range_rest(in, begin);
    return leaf(PatKind::Lit, begin, in);
  }
  if (in.peek_punct("&")) {
    // `&&p` arrives as two `&` tokens: each is a reference pattern of its own.
    Pat p;
    p.kind = PatKind::Reference;
    p.and_token = take_token(in);
    if (in.peek_keyword("mut")) p.mutability = take_token(in);
    auto inner = parse_pat(in, false);
    if (!inner) return inner.take_error();
    p.elems.push_back(std::move(*inner));
    return p;
  }
  if (in.peek_group(Delimiter::Parenthesis)) return parse_paren_or_tuple(in);
  if (in.peek_group(Delimiter::Bracket)) return parse_slice(in);
  if (in.peek_keyword("ref") || in.peek_keyword("mut")) return parse_ident_pat(in, true);
  if (in.peek_keyword("box")) return parse_box(in, begin);
  if (in.peek_keyword("const") && in.peek_group(Delimiter::Brace, 1)) {
    in.next_tree();
    in.next_tree();
    return leaf(PatKind::Const, begin, in);
  }
  if (peek_path(in)) return parse_path_start(in, begin);
  return in.expected("pattern");
}

// A pattern; with `allow_alternatives`, an optional leading `|` and `|`-separated
// alternatives, which make an or-pattern (a single one without `|` stays itself).
Result<Pat> parse_pat(ParseStream& in, bool allow_alternatives) {
  if (!allow_alternatives) return parse_pat_alternative(in);
  Pat p;
  p.kind = PatKind::Or;
  if (peek_or_bar(in)) p.leading_vert = take_token(in);
  while (true) {
    in.step();
    auto alt = parse_pat_alternative(in);
    if (!alt) return alt.take_error();
    p.elems.push_back(std::move(*alt));
    if (!peek_or_bar(in)) break;
    p.seps.push_back(take_token(in));
  }
  if (p.elems.size() == 1 && !p.leading_vert) return std::move(p.elems[0]);
  return p;
}

void print_group(const GroupSpans& g, TokenStream contents, TokenStream& out) {
  out.push(TokenTree::group(g.delimiter, std::move(contents), g.whole, g.open, g.close));
}

void print_separated(const std::vector<Pat>& elems, const std::vector<TokenTree>& seps,
                     TokenStream& out) {
  for (size_t i = 0; i < elems.size(); ++i) {
    elems[i].to_tokens(out);
    if (i < seps.size()) out.push(seps[i]);
  }
}

void push_if(const std::optional<TokenTree>& tree, TokenStream& out) {
  if (tree) out.push(*tree);
}

}  // namespace pat_detail

void Pat::to_tokens(TokenStream& out) const {
  switch (kind) {
    case PatKind::Const:
    case PatKind::Lit:
    case PatKind::Macro:
    case PatKind::Path:
    case PatKind::Range:
    case PatKind::Rest:
    case PatKind::Verbatim:
    case PatKind::Wild:
      out.append(tokens);
      return;
    case PatKind::Ident:
      pat_detail::push_if(by_ref, out);
      pat_detail::push_if(mutability, out);
      pat_detail::push_if(name, out);
      pat_detail::push_if(at, out);
      for (const Pat& sub : elems) sub.to_tokens(out);
      return;
    case PatKind::Reference:
      pat_detail::push_if(and_token, out);
      pat_detail::push_if(mutability, out);
      for (const Pat& inner : elems) inner.to_tokens(out);
      return;
    case PatKind::Or:
      pat_detail::push_if(leading_vert, out);
      pat_detail::print_separated(elems, seps, out);
      return;
    case PatKind::Type:
      for (const Pat& inner : elems) inner.to_tokens(out);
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
      pat_detail::print_group(group, std::move(contents), out);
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
      pat_detail::print_group(group, std::move(contents), out);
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

Result<Pat> parse_pat_single(ParseStream& in) { return pat_detail::parse_pat(in, false); }

Result<Pat> parse_pat_multi(ParseStream& in) { return pat_detail::parse_pat(in, true); }

Result<Pat> parse_pat_typed(ParseStream& in) {
  auto inner = parse_pat_single(in);
  if (!inner) return inner;
  auto colon = in.parse_punct(":");
  if (!colon) return colon.take_error();
  auto ty = parse_type(in);
  if (!ty) return ty.take_error();
  Pat p;
  p.kind = PatKind::Type;
  p.elems.push_back(std::move(*inner));
  p.colon = colon->front();
  TokenStream ty_tokens;
  ty->to_tokens(ty_tokens);
  p.ty = std::move(ty_tokens);
  return p;
}

}  // namespace vantor::syntax
