// Generic parameters and where clauses, which the plug-in keeps as received and the tools read
// in full.
#include "tools/lib/signature_parts.h"

#include "syntax/attr.h"
#include "syntax/path.h"
#include "tools/lib/rules.h"

namespace vantor::syntax {

namespace generics_detail {

// The type grammar's own helpers (lifetimes, bounds) are shared with it.
using namespace type_detail;

// Success, or the error of a rule whose value is not needed.
Status ok_or(Result<Type> r) { return r ? Status{} : Status{r.take_error()}; }
Status ok_or(Result<Path> r) { return r ? Status{} : Status{r.take_error()}; }

// A const parameter's default: a literal, `-` and a literal, a block or a path.
Status skip_const_value(ParseStream& in) {
  if (path_detail::peek_const_arg(in)) return path_detail::skip_const_arg(in);
  return ok_or(parse_path(in, PathStyle::Expr));
}

Status skip_generic_param(ParseStream& in) {
  auto attrs = parse_outer_attributes(in);
  if (!attrs) return attrs.take_error();
  Lookahead look(in);
  if (look.peek_lifetime()) {
    skip_lifetime(in);
    if (peek_single_colon(in)) {
      in.next_tree();
      return skip_lifetime_bounds(in);
    }
    return {};
  }
  if (look.peek_keyword("const")) {
    in.next_tree();
    if (!in.peek_ident()) return in.expected("identifier");
    in.next_tree();
    if (Status colon = in.expect_punct(":"); !colon) return colon.take_error();
    if (Status ty = ok_or(parse_type(in)); !ty) return ty;
    if (peek_single_eq(in)) {
      in.next_tree();
      return skip_const_value(in);
    }
    return {};
  }
  if (look.peek_ident()) {
    in.next_tree();
    if (peek_single_colon(in)) {
      in.next_tree();
      if (peek_bound_start(in))
        if (Status bounds = pass_bounds(in); !bounds) return bounds;
    }
    if (peek_single_eq(in)) {
      in.next_tree();
      return ok_or(parse_type(in));
    }
    return {};
  }
  return look.error();
}

Status skip_where_predicate(ParseStream& in) {
  if (in.peek_lifetime()) {
    skip_lifetime(in);
    if (Status colon = in.expect_punct(":"); !colon) return colon.take_error();
    return skip_lifetime_bounds(in);
  }
  if (Status lifetimes = pass_bound_lifetimes(in); !lifetimes) return lifetimes;
  if (Status ty = ok_or(parse_type(in)); !ty) return ty;
  if (Status colon = in.expect_punct(":"); !colon) return colon.take_error();
  if (peek_bound_start(in)) return pass_bounds(in);
  return {};
}

}  // namespace generics_detail

Result<TokenStream> parse_generic_params(ParseStream& in) {
  ParseStream begin = in.fork();
  if (!peek_open_angle(in)) return TokenStream{};
  if (Status params = skip_angle_list(in, generics_detail::skip_generic_param); !params)
    return params.take_error();
  return in.tokens_since(begin);
}

Result<TokenStream> parse_where_clause(ParseStream& in) {
  ParseStream begin = in.fork();
  if (!in.peek_keyword("where")) return TokenStream{};
  in.next_tree();
  while (!in.is_empty() && !in.peek_group(Delimiter::Brace) && !in.peek_punct(";") &&
         !peek_single_eq(in)) {
    in.step();
    if (Status predicate = generics_detail::skip_where_predicate(in); !predicate)
      return predicate.take_error();
    if (!in.peek_punct(",")) break;
    in.next_tree();
  }
  return in.tokens_since(begin);
}

}  // namespace vantor::syntax
