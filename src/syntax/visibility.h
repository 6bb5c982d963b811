// Visibility: none, `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`.
#pragma once

#include "diagnostics/error.h"
#include "syntax/parse.h"

namespace vantor::syntax {

enum class VisibilityKind : uint8_t { Inherited, Public, Crate, Self, Super, In };

struct Visibility {
  VisibilityKind kind = VisibilityKind::Inherited;
  TokenStream tokens;  // `pub` and its group as received; empty when inherited
  bool is_inherited() const { return kind == VisibilityKind::Inherited; }
  void to_tokens(TokenStream& out) const { out.append(tokens); }
};

// Never fails on a missing `pub`; a `pub` followed by a parenthesised group of another shape
// leaves that group unconsumed.
Result<Visibility> parse_visibility(ParseStream& in);

}  // namespace vantor::syntax
