/*
 * Wraps the library's lower-level readers, which fill in a kind or a value in place, as calls that
 * return a whole result or the reader's error. Where the tokens are wanted as received, a fork
 * taken before the reader runs marks the start, and what the stream passed since then is copied
 * out.
 */
#include "tools/lib/rules.h"

#include "syntax/type.h"

namespace vantor::syntax {

namespace {

// The fork has to come before parse_full: it is the only record of where the expression began, and
// the tokens are cut from there.
Result<Expr> parse_expr_with(ParseStream& in, expr_detail::Restrictions r) {
  ParseStream begin = in.fork();
  auto kind = expr_detail::parse_full(in, r);
  if (!kind) return kind.take_error();
  Expr e;
  e.kind = *kind;
  in.append_tokens_since(begin, e.tokens);
  return e;
}

}  // namespace

Result<Expr> parse_expr(ParseStream& in) { return parse_expr_with(in, {}); }

Result<Expr> parse_expr_no_struct(ParseStream& in) { return parse_expr_with(in, {true}); }

Result<Meta> parse_meta(ParseStream& in) {
  Meta meta;
  if (Status item = attr_detail::read_meta_item(in, meta); !item) return item.take_error();
  return meta;
}

Result<Pat> parse_pat_multi(ParseStream& in) {
  Pat p;
  if (Status s = pat_detail::parse_pat_into(in, true, p); !s) return s.take_error();
  return p;
}

Result<Pat> parse_pat_typed(ParseStream& in) {
  auto inner = parse_pat_single(in);
  if (!inner) return inner.take_error();
  // Taken before expect_punct moves past it; it may be null at the end of input, so it is read
  // only after the colon was found.
  const TokenTree* colon = in.peek_tree();
  if (Status s = in.expect_punct(":"); !s) return s.take_error();
  auto ty = parse_type(in);
  if (!ty) return ty.take_error();
  Pat p;
  p.kind = PatKind::Type;
  p.elems.push_back(vantor::move(*inner));
  p.colon = *colon;
  TokenStream ty_tokens;
  ty->to_tokens(ty_tokens);
  p.ty = vantor::move(ty_tokens);
  return p;
}

Result<ParseStream> parse_group(ParseStream& in, Delimiter delimiter) {
  // After this check the next tree is known to be a group, so next_tree below has one to give.
  if (!in.peek_group(delimiter)) return in.expected_group(delimiter);
  return in.enter(*in.next_tree());
}

Result<Type> parse_type(ParseStream& in, bool allow_plus) {
  ParseStream begin = in.fork();
  auto kind = type_detail::read_type(in, allow_plus);
  if (!kind) return kind.take_error();
  return Type{*kind, in.tokens_since(begin)};
}

Result<TokenStream> parse_bounds(ParseStream& in, bool allow_plus) {
  ParseStream begin = in.fork();
  if (Status bounds = type_detail::pass_bounds(in, allow_plus); !bounds) return bounds.take_error();
  return in.tokens_since(begin);
}

Result<Lit> parse_lit(ParseStream& in) {
  Opt<Lit> lit = read_lit(in);
  if (!lit) return in.expected("literal");
  return vantor::move(*lit);
}

Hole hole_list(StrView name, Vec<TokenStream> items) {
  Hole h;
  h.name = name;
  h.kind = Hole::Kind::List;
  h.items = vantor::move(items);
  return h;
}

}  // namespace vantor::syntax
