// The head of a function signature: `const`? `async`? `unsafe`? (`extern` "abi"?)? `fn` name.
#pragma once

#include "diagnostics/error.h"
#include "syntax/parse.h"

namespace vantor::syntax {

// The members that build, move and destroy a head are defined once, in fn_head.cpp.
struct FnHead {
  FnHead();
  FnHead(FnHead&& other) noexcept;
  FnHead(const FnHead& other) = default;
  FnHead& operator=(FnHead&& other) noexcept;
  FnHead& operator=(const FnHead& other) = default;
  ~FnHead();

  TokenStream constness;  // `const` or empty
  TokenStream asyncness;  // `async` or empty; clearing it drops exactly that token on print
  TokenStream unsafety;   // `unsafe` or empty
  TokenStream abi;        // `extern` and its optional ABI string, or empty
  TokenTree fn_token;     // `fn`
  TokenTree ident;        // the name

  bool is_async() const { return !asyncness.empty(); }
  void to_tokens(TokenStream& out) const;
};

// The qualifiers in their order, then "expected `fn`" and "expected identifier" where the
// keyword and the name are missing; read into `head` (an empty one) where it stands.
Status read_fn_head(ParseStream& in, FnHead& head);

// A string literal, plain or raw, as the ABI after `extern` is written.
bool peek_abi_string(const ParseStream& in);

}  // namespace vantor::syntax
