// Types and their bounds.
#pragma once

#include "diagnostics/error.h"
#include "syntax/parse.h"

namespace vantor::syntax {

enum class TypeKind : uint8_t {
  Path,
  Reference,
  Pointer,
  Slice,
  Array,
  Tuple,
  BareFn,
  ImplTrait,
  TraitObject,
  Never,
  Infer,
  Paren,
  Macro,
  Group,     // Group: a type inside an invisible group
  Verbatim,  // nested deeper than the rules read: the tokens as received, not looked into
};

struct Type {
  TypeKind kind = TypeKind::Path;
  TokenStream tokens;  // as received
  void to_tokens(TokenStream& out) const { out.append(tokens); }
};

struct Path;

// Pieces of the type rules that the tools' generics rules use too.
namespace type_detail {
bool peek_bound_start(const ParseStream& in);
void skip_lifetime(ParseStream& in);
Status skip_lifetime_bounds(ParseStream& in);
// One type, consumed; its kind. `allow_plus`: whether `dyn A + B` / `impl A + B` may take `+`
// bounds here (not after `as`, not after `&` or `*const`). A rule that keeps the type takes its
// tokens from the stream.
Result<TypeKind> read_type(ParseStream& in, bool allow_plus = true);
// The same, its status alone.
Status pass_type(ParseStream& in, bool allow_plus = true);
// Bounds of a parameter, `impl`, `dyn` or where predicate: `'a`, `Trait`, `?Sized`,
// `for<'a> Fn(&'a u8)`, `(Trait)`, `use<'a, T>`, joined by `+` (a trailing `+` allowed); just
// one bound when `allow_plus` is false. Passed over: the caller takes the tokens if it keeps them.
Status pass_bounds(ParseStream& in, bool allow_plus = true);
// `for<'a, 'b>` before a bound, a where predicate or a function pointer; nothing when none.
Status pass_bound_lifetimes(ParseStream& in);
}  // namespace type_detail

}  // namespace vantor::syntax
