// Function signatures: `const`? `async`? `unsafe`? (`extern` "abi"?)? `fn` name generics
// `(` params `)` (`->` type)? where-clause?
#pragma once

#include "adt/vec.h"
#include "syntax/attr.h"
#include "syntax/fn_head.h"
#include "syntax/type.h"

namespace vantor::syntax {

enum class FnArgKind : uint8_t {
  Receiver,  // `self`, `mut self`, `&self`, `&'a mut self`, `self: Type`, `mut self: Type`
  Typed,     // `pattern: Type`
  Variadic,  // `...` or `name: ...`; always the last
};

struct FnArg {
  FnArgKind kind = FnArgKind::Typed;
  Vec<Attribute> attrs;
  TokenStream pat;     // Typed and named Variadic: the pattern; Receiver: up to and incl. `self`
  TokenStream colon;   // the `:` when a type (or `...` of a named variadic) follows
  Type ty;             // the type after `:`, empty tokens when none
  TokenStream tokens;  // the whole parameter, attributes included, as received (no `,`)
  void to_tokens(TokenStream& out) const { out.append(tokens); }
};

// The head (qualifiers, `fn`, name), then the rest of the signature parsed by the grammar.
struct Signature : FnHead {
  TokenStream generics;  // `<...>` as written, or empty
  TokenTree paren;       // the parameter list, the group tree as received
  Vec<FnArg> inputs;     // every parameter, a variadic one last
  TokenStream arrow;     // `->` or empty
  Type output;           // the return type without the arrow; empty tokens when none
  TokenStream where_clause;

  // No parameters and no variadic.
  bool params_empty() const { return inputs.empty(); }
  bool is_variadic() const { return !inputs.empty() && inputs.back().kind == FnArgKind::Variadic; }
  void to_tokens(TokenStream& out) const;
};

Result<Signature> parse_signature(ParseStream& in);

}  // namespace vantor::syntax
