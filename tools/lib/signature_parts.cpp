#include "tools/lib/signature_parts.h"

#include "syntax/pat.h"
#include "tools/lib/rules.h"

namespace vantor::syntax {

namespace signature_parts_detail {

bool peek_variadic(const ParseStream& in) { return in.peek_punct("..."); }

void skip_variadic(ParseStream& in) {
  in.next_tree();
  in.next_tree();
  in.next_tree();
}

// Where `self` stands after `&`, `&'a`, `&mut`, `&'a mut` or `mut`: the token offset, or SIZE_MAX.
size_t receiver_self_offset(const ParseStream& in) {
  size_t n = 0;
  if (in.peek_punct("&")) {
    n = 1;
    if (in.peek_lifetime(n)) n += 2;
  }
  if (in.peek_keyword("mut", n)) ++n;
  if (!in.peek_keyword("self", n) || in.peek_punct("::", n + 1)) return SIZE_MAX;
  return n;
}

// The compiler parses an item before an attribute gets it, so the types and patterns of a
// signature are valid even where they nest deeper than the rules may recurse. Such a type or
// pattern is taken whole, as received, up to where it ends at its own level.

// Past a type: stops at a `,`, a `;`, a brace group or `where` outside `<...>`, or at the end.
void skip_type_tokens(ParseStream& in) { skip_parsed_tokens(in, true, true); }

// Past a parameter's pattern: stops at its `:` (a `::` belongs to a path) or at the end.
void skip_pattern_tokens(ParseStream& in) {
  while (!in.is_empty() && !peek_single_colon(in)) {
    if (in.peek_punct("::")) in.next_tree();
    in.next_tree();
  }
}

// Runs `rule`; if it fails only because the input nests too deep, `skip` takes the trees
// instead and `deep` is set. Any other failure is returned as it is.
template <class Rule>
Status parse_or_take_deep(ParseStream& in, Rule rule, void (*skip)(ParseStream&), bool& deep) {
  ParseState& state = in.state();
  bool was_too_deep = state.too_deep;
  state.too_deep = false;
  ParseStream begin = in.fork();
  Status parsed = rule(in);
  deep = !parsed && state.too_deep;
  if (!deep) {
    state.too_deep = state.too_deep || was_too_deep;
    return parsed;
  }
  state.too_deep = was_too_deep;
  in.advance_to(begin);
  skip(in);
  if (in.tokens_since(begin).empty()) return parsed;
  return {};
}

Result<Type> parse_param_type(ParseStream& in) {
  ParseStream begin = in.fork();
  Type ty;
  bool deep = false;
  Status s = parse_or_take_deep(
      in,
      [&ty](ParseStream& sub) -> Status {
        auto parsed = parse_type(sub);
        if (!parsed) return parsed.take_error();
        ty = vantor::move(*parsed);
        return {};
      },
      skip_type_tokens, deep);
  if (!s) return s.take_error();
  if (deep) ty = Type{TypeKind::Verbatim, in.tokens_since(begin)};
  return ty;
}

Status parse_param_pattern(ParseStream& in) {
  bool deep = false;
  return parse_or_take_deep(
      in,
      [](ParseStream& sub) -> Status {
        auto parsed = parse_pat_single(sub);
        if (!parsed) return parsed.take_error();
        return {};
      },
      skip_pattern_tokens, deep);
}

Result<FnArg> parse_fn_arg(ParseStream& in) {
  ParseStream begin = in.fork();
  FnArg arg;
  auto attrs = parse_outer_attributes(in);
  if (!attrs) return attrs.take_error();
  arg.attrs = vantor::move(*attrs);
  ParseStream pat_begin = in.fork();
  if (peek_variadic(in)) {
    arg.kind = FnArgKind::Variadic;
    skip_variadic(in);
    arg.tokens = in.tokens_since(begin);
    return arg;
  }
  if (size_t offset = receiver_self_offset(in); offset != SIZE_MAX) {
    arg.kind = FnArgKind::Receiver;
    bool by_reference = in.peek_punct("&");
    for (size_t i = 0; i <= offset; ++i) in.next_tree();
    arg.pat = in.tokens_since(pat_begin);
    if (!by_reference && peek_single_colon(in)) {
      ParseStream colon_begin = in.fork();
      in.next_tree();
      arg.colon = in.tokens_since(colon_begin);
      auto ty = parse_param_type(in);
      if (!ty) return ty.take_error();
      arg.ty = vantor::move(*ty);
    }
    arg.tokens = in.tokens_since(begin);
    return arg;
  }
  arg.kind = FnArgKind::Typed;
  if (Status pat = parse_param_pattern(in); !pat) return pat.take_error();
  arg.pat = in.tokens_since(pat_begin);
  ParseStream colon_begin = in.fork();
  if (Status colon = in.expect_punct(":"); !colon) return colon.take_error();
  arg.colon = in.tokens_since(colon_begin);
  if (peek_variadic(in)) {
    arg.kind = FnArgKind::Variadic;
    skip_variadic(in);
  } else {
    auto ty = parse_param_type(in);
    if (!ty) return ty.take_error();
    arg.ty = vantor::move(*ty);
  }
  arg.tokens = in.tokens_since(begin);
  return arg;
}

}  // namespace signature_parts_detail

Result<Vec<FnArg>> parse_fn_args(ParseStream& in) {
  Vec<FnArg> args;
  while (!in.is_empty()) {
    in.step();
    auto arg = signature_parts_detail::parse_fn_arg(in);
    if (!arg) return arg.take_error();
    bool variadic = arg->kind == FnArgKind::Variadic;
    args.push_back(vantor::move(*arg));
    if (in.is_empty()) break;
    if (Status comma = in.expect_punct(","); !comma) return comma.take_error();
    // Nothing but the trailing comma may follow a variadic.
    if (variadic && !in.is_empty()) return in.error("unexpected token");
  }
  return args;
}

Result<Type> parse_signature_type(ParseStream& in) {
  return signature_parts_detail::parse_param_type(in);
}

namespace signature_parts_detail {

// Reads `tokens`, a part of the signature, with `rule`, which must use them up.
template <class Rule>
auto parse_kept(const ParseStream& at, const TokenStream& tokens, Rule rule)
    -> decltype(rule(vantor::declval<ParseStream&>())) {
  ParseStream in(at.state(), tokens);
  auto result = rule(in);
  if (!result) return result;
  if (Status done = in.finish(); !done) return done.take_error();
  return result;
}

}  // namespace signature_parts_detail

Result<SignatureParts> parse_signature_parts(const ParseStream& at, const Signature& sig) {
  SignatureParts parts;
  ParseStream params = at.enter(sig.paren);
  auto inputs = parse_fn_args(params);
  if (!inputs) return inputs.take_error();
  parts.inputs = vantor::move(*inputs);
  if (auto generics = signature_parts_detail::parse_kept(at, sig.generics, parse_generic_params);
      !generics)
    return generics.take_error();
  if (!sig.arrow.empty()) {
    auto output = signature_parts_detail::parse_kept(at, sig.output, parse_signature_type);
    if (!output) return output.take_error();
    parts.output = vantor::move(*output);
  }
  if (auto where = signature_parts_detail::parse_kept(at, sig.where_clause, parse_where_clause);
      !where)
    return where.take_error();
  return parts;
}

}  // namespace vantor::syntax
