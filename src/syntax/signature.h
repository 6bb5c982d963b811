// Function signatures as an attribute receives them: the compiler has parsed the item first, so
// only what the expansion reads is told apart (the qualifiers, `fn`, the name and the parameter
// group); the generic parameters, the return type and the where clause are kept as the trees
// received, never entered.
#pragma once

#include "syntax/fn_head.h"
#include "syntax/parse.h"

namespace vantor::syntax {

// The members that build, move and destroy a signature are defined once, in signature.cpp.
struct Signature : FnHead {
  Signature();
  Signature(Signature&& other) noexcept;
  Signature(const Signature& other) = default;
  Signature& operator=(Signature&& other) noexcept;
  Signature& operator=(const Signature& other) = default;
  ~Signature();

  TokenStream generics;  // `<...>` or empty
  TokenTree paren;       // the parameter list, the group as received
  TokenStream arrow;     // `->` or empty
  TokenStream output;    // the return type without the arrow, or empty
  TokenStream where_clause;

  // Whether the parameter group is empty (opened only when asked).
  bool params_empty() const { return paren.stream().empty(); }
  void to_tokens(TokenStream& out) const;
};

// `const`? `async`? `unsafe`? (`extern` "abi"?)? `fn` name, then the generic parameters, the
// parameter group, `->` and a type, and a where clause, each taken as received.
Result<Signature> parse_signature(ParseStream& in);

}  // namespace vantor::syntax
