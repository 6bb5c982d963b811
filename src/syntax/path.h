// Paths: `a::b`, `::std::vec::Vec<T>`, `Vec::<u8>::new`, `Fn(A) -> B`, `<T as Trait>::Item`.
#pragma once

#include "adt/vec.h"
#include "diagnostics/error.h"
#include "syntax/parse.h"

namespace vantor::syntax {

// Where a path stands decides how generic arguments are written.
enum class PathStyle : uint8_t {
  Expr,  // in expressions and patterns: arguments only after `::<`
  Type,  // in types: `<...>` directly (turbofish accepted too), and `Fn(A) -> B` sugar
  Mod,   // in attributes, visibilities and `use`: no arguments at all
};

struct PathSegment {
  TokenTree ident;        // an identifier, or `super`, `self`, `Self`, `crate`
  TokenStream arguments;  // `<...>`, `::<...>` or `(A, B) -> C` as written; empty when none
};

// A segment holds a tree and a stream, which point only to what they share: a list of segments
// moves them by their bytes.
}  // namespace vantor::syntax
template <>
inline constexpr bool vantor::relocatable_by_bytes<vantor::syntax::PathSegment> = true;
namespace vantor::syntax {

// The members that build, move and destroy a path are defined once, in path.cpp.
struct Path {
  Path();
  Path(Path&& other) noexcept;
  Path(const Path& other) = default;
  Path& operator=(Path&& other) noexcept;
  Path& operator=(const Path& other) = default;
  ~Path();

  TokenStream qself;          // `<T as Trait>` of a qualified path, as written; else empty
  TokenStream leading_colon;  // the `::` before the first segment, or empty
  Vec<PathSegment> segments;
  TokenStream tokens;  // every tree the path was parsed from, as received

  // No qualified self, no leading `::`, one segment without arguments.
  bool is_ident() const;
  void to_tokens(TokenStream& out) const { out.append(tokens); }
};

Result<Path> parse_path(ParseStream& in, PathStyle style);
// Whether a path (of any style, qualified included) starts here.
bool peek_path(const ParseStream& in);

namespace path_detail {
// A const generic argument that is no path: a literal (`true` and `false` too), `-` and a
// literal, or a block. Also the form of a const parameter's default.
bool peek_const_arg(const ParseStream& in);
Status skip_const_arg(ParseStream& in);
}  // namespace path_detail

}  // namespace vantor::syntax

// A path's list and result, compiled once in path.cpp.
namespace vantor {
extern template void Vec<syntax::PathSegment>::drop_all();
extern template void Vec<syntax::PathSegment>::drop_from(size_t);
extern template Result<syntax::Path>::Result(MacroError&&);
extern template void Result<syntax::Path>::destroy();
}  // namespace vantor
