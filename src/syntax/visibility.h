// Visibility: none, `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`.
#pragma once

#include "diagnostics/error.h"
#include "syntax/parse.h"

namespace vantor::syntax {

enum class VisibilityKind : uint8_t { Inherited, Public, Crate, Self, Super, In };

// The members that build, move and destroy a visibility are defined once, in visibility.cpp.
struct Visibility {
  Visibility();
  Visibility(Visibility&& other) noexcept;
  Visibility(const Visibility& other) = default;
  Visibility& operator=(Visibility&& other) noexcept;
  Visibility& operator=(const Visibility& other) = default;
  ~Visibility();

  VisibilityKind kind = VisibilityKind::Inherited;
  TokenStream tokens;  // `pub` and its group as received; empty when inherited
  bool is_inherited() const { return kind == VisibilityKind::Inherited; }
  void to_tokens(TokenStream& out) const { out.append(tokens); }
};

// Never fails on a missing `pub`; a `pub` followed by a parenthesised group of another shape
// leaves that group unconsumed.
Result<Visibility> parse_visibility(ParseStream& in);

}  // namespace vantor::syntax
