#include "syntax/type.h"

#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/fn_head.h"
#include "syntax/path.h"

namespace vantor::syntax {

namespace type_detail {

// A lifetime is two trees, the quote and the name. The caller must have peeked it, as nothing is
// tested here.
void skip_lifetime(ParseStream& in) {
  in.next_tree();
  in.next_tree();
}

// `'a + 'b` after a `:`, a trailing `+` allowed.
Status skip_lifetime_bounds(ParseStream& in) {
  // The test at the top lets the list be empty and lets it end after a `+`.
  while (in.peek_lifetime()) {
    in.step();
    skip_lifetime(in);
    if (!in.peek_punct("+")) break;
    in.next_tree();
  }
  return {};
}

// `use<'a, T>`: the captures of an `impl Trait`.
Status skip_use_bound(ParseStream& in) {
  in.next_tree();  // `use`
  if (Status open = in.expect_punct("<"); !open) return open.take_error();
  while (!in.peek_punct(">")) {
    in.step();
    Lookahead look(in);
    if (look.peek_lifetime()) {
      skip_lifetime(in);
    } else if (look.peek_ident() || look.peek_keyword("Self")) {
      in.next_tree();
    } else {
      return look.error();
    }
    if (in.peek_punct(">")) break;
    if (Status comma = in.expect_punct(","); !comma) return comma.take_error();
  }
  in.next_tree();
  return {};
}

// What a bound may start with, each start recorded in `look` as the error names it.
bool peek_bound_start(Lookahead& look) {
  const ParseStream& in = look.stream();
  return look.peek_lifetime() ||
         look.check(peek_path(in) || in.peek_group(Delimiter::Parenthesis) || in.peek_punct("~") ||
                        in.peek_keyword("const") || in.peek_keyword("async"),
                    "trait") ||
         look.peek_punct("?") || look.peek_keyword("for") || look.peek_keyword("use");
}

bool peek_bound_start(const ParseStream& in) {
  Lookahead look(in);
  return peek_bound_start(look);
}

Status pass_bound_lifetimes(ParseStream& in) {
  if (!in.peek_keyword("for") || !in.peek_punct("<", 1)) return {};
  in.next_tree();
  in.next_tree();  // `<`
  while (!in.peek_punct(">")) {
    in.step();
    auto attrs = parse_outer_attributes(in);
    if (!attrs) return attrs.take_error();
    if (!in.peek_lifetime()) return in.expected("lifetime");
    skip_lifetime(in);
    if (peek_single_colon(in)) {
      in.next_tree();
      if (Status bounds = skip_lifetime_bounds(in); !bounds) return bounds;
    }
    if (in.peek_punct(">")) break;
    if (Status comma = in.expect_punct(","); !comma) return comma.take_error();
  }
  in.next_tree();
  return {};
}

// A trait bound without parentheses: `?`? `~const`/`const`? `async`? `for<...>`? path.
Status skip_trait_bound(ParseStream& in) {
  if (in.peek_punct("?")) in.next_tree();
  if (in.peek_punct("~") && in.peek_keyword("const", 1)) {
    in.next_tree();
    in.next_tree();
  } else if (in.peek_keyword("const")) {
    in.next_tree();
  }
  if (in.peek_keyword("async")) in.next_tree();
  if (Status lifetimes = pass_bound_lifetimes(in); !lifetimes) return lifetimes;
  if (auto path = parse_path(in, PathStyle::Type); !path) return path.take_error();
  return {};
}

Status skip_bound(ParseStream& in) {
  if (in.peek_lifetime()) {
    skip_lifetime(in);
    return {};
  }
  if (in.peek_keyword("use") && in.peek_punct("<", 1)) return skip_use_bound(in);
  if (in.peek_group(Delimiter::Parenthesis)) {
    DepthGuard guard = in.descend();
    if (!guard.ok()) return in.too_deep();
    ParseStream inner = in.enter(*in.next_tree());
    if (Status bound = skip_trait_bound(inner); !bound) return bound;
    return inner.finish();
  }
  Lookahead look(in);
  if (!peek_bound_start(look)) return look.error();
  return skip_trait_bound(in);
}

Status pass_bounds(ParseStream& in, bool allow_plus) {
  if (Status first = skip_bound(in); !first) return first;
  while (allow_plus && in.peek_punct("+")) {
    in.step();
    in.next_tree();
    if (!peek_bound_start(in)) break;  // a trailing `+`
    if (Status next = skip_bound(in); !next) return next;
  }
  return {};
}

// `...` and an optional `,`, which end a function pointer's parameters (a C variadic).
bool skip_variadic(ParseStream& in) {
  if (!in.peek_punct("...")) return false;
  in.next_tree();
  in.next_tree();
  in.next_tree();
  if (in.peek_punct(",")) in.next_tree();
  return true;
}

// `(x: u8, y: &str, ...)` of a function pointer.
Status skip_bare_fn_params(ParseStream& in) {
  if (!in.peek_group(Delimiter::Parenthesis)) return in.expected_group(Delimiter::Parenthesis);
  ParseStream inner = in.enter(*in.next_tree());
  while (!inner.is_empty()) {
    inner.step();
    auto attrs = parse_outer_attributes(inner);
    if (!attrs) return attrs.take_error();
    if (skip_variadic(inner)) return inner.finish();
    // `name:` or `_:` before the type.
    if ((inner.peek_ident() || inner.peek_keyword("_")) && peek_single_colon(inner, 1)) {
      inner.next_tree();
      inner.next_tree();
      if (skip_variadic(inner)) return inner.finish();
    }
    if (auto ty = read_type(inner); !ty) return ty.take_error();
    if (inner.is_empty()) break;
    if (Status comma = inner.expect_punct(","); !comma) return comma.take_error();
  }
  return {};
}

// `for<'a>`? `unsafe`? (`extern` "abi"?)? `fn` `(` params `)` (`->` type)?
Status skip_bare_fn(ParseStream& in) {
  if (Status lifetimes = pass_bound_lifetimes(in); !lifetimes) return lifetimes;
  if (in.peek_keyword("unsafe")) in.next_tree();
  if (in.peek_keyword("extern")) {
    in.next_tree();
    if (peek_abi_string(in)) in.next_tree();
  }
  if (!in.peek_keyword("fn")) return in.expected("fn", true);
  in.next_tree();
  if (Status params = skip_bare_fn_params(in); !params) return params;
  if (in.peek_punct("->")) {
    in.next_tree();
    in.next_tree();
    return pass_type(in, false);
  }
  return {};
}

// The element type after `&` or `*const`, which ends a type of `kind`.
Result<TypeKind> skip_element(ParseStream& in, TypeKind kind) {
  if (auto elem = read_type(in, false); !elem) return elem.take_error();
  return kind;
}

// Bounds after `impl`, `dyn` or a first bound and its `+`, which end a type of `kind`.
Result<TypeKind> skip_bounds(ParseStream& in, bool allow_plus, TypeKind kind) {
  if (Status bounds = pass_bounds(in, allow_plus); !bounds) return bounds.take_error();
  return kind;
}

// `[T]` or `[T; N]`: the length is one expression, kept as written. The caller has seen the group.
Result<TypeKind> skip_slice_or_array(ParseStream& in) {
  ParseStream inner = in.enter(*in.next_tree());
  if (auto elem = read_type(inner); !elem) return elem.take_error();
  if (inner.is_empty()) return TypeKind::Slice;
  if (Status semi = inner.expect_punct(";"); !semi) return semi.take_error();
  if (auto length = expr_detail::parse_full(inner, {}); !length) return length.take_error();
  if (Status done = inner.finish(); !done) return done.take_error();
  return TypeKind::Array;
}

// `(T)`, `()`, `(T,)`, `(A, B)`, and `(Bound) + Bound` where `+` is allowed; the caller has seen
// the group.
Result<TypeKind> skip_paren_or_tuple(ParseStream& in, bool allow_plus) {
  ParseStream inner = in.enter(*in.next_tree());
  if (inner.is_empty()) return TypeKind::Tuple;
  if (auto first = read_type(inner); !first) return first.take_error();
  if (inner.is_empty()) {
    if (!allow_plus || !in.peek_punct("+")) return TypeKind::Paren;
    in.next_tree();
    return skip_bounds(in, true, TypeKind::TraitObject);
  }
  while (!inner.is_empty()) {
    inner.step();
    if (Status comma = inner.expect_punct(","); !comma) return comma.take_error();
    if (inner.is_empty()) break;
    if (auto next = read_type(inner); !next) return next.take_error();
  }
  return TypeKind::Tuple;
}

// One type, by what it starts with; with none of those next, the error names every start.
Result<TypeKind> skip_type(ParseStream& in, bool allow_plus) {
  Lookahead look(in);
  if (look.peek_group(Delimiter::Parenthesis)) return skip_paren_or_tuple(in, allow_plus);
  if (look.peek_group(Delimiter::Bracket)) return skip_slice_or_array(in);
  if (look.peek_punct("&")) {
    // `&&T` is two references: one `&` at a time.
    in.next_tree();
    if (in.peek_lifetime()) skip_lifetime(in);
    if (in.peek_keyword("mut")) in.next_tree();
    return skip_element(in, TypeKind::Reference);
  }
  if (look.peek_punct("*")) {
    in.next_tree();
    Lookahead qualifier(in);
    if (!qualifier.peek_keyword("const") && !qualifier.peek_keyword("mut"))
      return qualifier.error();
    in.next_tree();
    return skip_element(in, TypeKind::Pointer);
  }
  if (look.peek_punct("!")) {
    in.next_tree();
    return TypeKind::Never;
  }
  if (look.peek_keyword("_")) {
    in.next_tree();
    return TypeKind::Infer;
  }
  if (look.peek_keyword("fn") || look.peek_keyword("unsafe") || look.peek_keyword("extern") ||
      look.peek_keyword("for")) {
    if (Status fn = skip_bare_fn(in); !fn) return fn.take_error();
    return TypeKind::BareFn;
  }
  if (look.peek_keyword("impl")) {
    in.next_tree();
    return skip_bounds(in, allow_plus, TypeKind::ImplTrait);
  }
  if (look.peek_keyword("dyn")) {
    in.next_tree();
    return skip_bounds(in, allow_plus, TypeKind::TraitObject);
  }
  if (look.check(peek_path(in), "type")) {
    auto path = parse_path(in, PathStyle::Type);
    if (!path) return path.take_error();
    if (peek_macro_bang(in)) {
      in.next_tree();
      in.next_tree();
      return TypeKind::Macro;
    }
    // `Trait + Send` without `dyn`: the compiler parses it and then reports the missing
    // keyword itself, with a better message than a parse error here could give.
    if (allow_plus && peek_single_plus(in)) {
      ParseStream bounds = in.fork();
      bounds.next_tree();
      if (peek_bound_start(bounds)) {
        in.advance_to(bounds);
        return skip_bounds(in, true, TypeKind::TraitObject);
      }
    }
    return TypeKind::Path;
  }
  return look.error();
}

Result<TypeKind> read_type(ParseStream& in, bool allow_plus) {
  DepthGuard guard = in.descend();
  if (!guard.ok()) return in.too_deep();
  // A type that fills an invisible group whole is that group, printed as received.
  if (const TokenTree* group = in.peek_invisible()) {
    ParseStream inner = in.enter(*group);
    auto kind = skip_type(inner, true);
    // A group that fails before its end fails the same way when looked through: report it now
    // rather than read it again (nested groups would be read exponentially often). One that
    // ran out of tokens may hold the start of a type that goes on after it.
    if (!kind && kind.error().start() != group->span_close()) return kind.take_error();
    if (kind && inner.is_empty()) {
      in.skip_invisible();
      return TypeKind::Group;
    }
  }
  return skip_type(in, allow_plus);
}

Status pass_type(ParseStream& in, bool allow_plus) {
  if (auto kind = read_type(in, allow_plus); !kind) return kind.take_error();
  return {};
}

}  // namespace type_detail

}  // namespace vantor::syntax
