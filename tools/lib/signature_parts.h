// The parts of a signature that the plug-in keeps as received, read by the full grammar, for
// the tools and tests that check the syntax rules on real code: the parameters one by one, the
// generic parameters, the return type and the where clause.
#pragma once

#include "adt/vec.h"
#include "syntax/attr.h"
#include "syntax/signature.h"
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

// Every parameter of the contents of a parameter group, a variadic one last.
Result<Vec<FnArg>> parse_fn_args(ParseStream& in);

// A type of a signature: one nested deeper than the rules recurse is taken whole, as received
// (the compiler has parsed it already), as `TypeKind::Verbatim`.
Result<Type> parse_signature_type(ParseStream& in);

Result<TokenStream> parse_generic_params(ParseStream& in);  // empty when no `<` follows
Result<TokenStream> parse_where_clause(ParseStream& in);    // empty when no `where` follows

// A signature's kept parts, each read by the rules above and required to be used up.
struct SignatureParts {
  Vec<FnArg> inputs;
  Type output;  // empty tokens when there is no return type
  bool is_variadic() const { return !inputs.empty() && inputs.back().kind == FnArgKind::Variadic; }
};
// `at` is a stream of the parse that read `sig`; errors at the end of the parameters sit at the
// group's closing parenthesis.
Result<SignatureParts> parse_signature_parts(const ParseStream& at, const Signature& sig);

}  // namespace vantor::syntax
