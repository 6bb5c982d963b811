// Patterns, as a tree that an edit can change in place and that prints back losslessly.
//
// Every node keeps the tokens it was parsed from, with their spans. Keywords that an edit may
// drop (`ref`, `mut`) are held apart, so clearing them removes exactly those tokens. Delimited
// containers hold their children, their separators and the spans of their group, and rebuild
// the group around the children when printed. Invisible groups are looked through while
// parsing and leave no trace in the tree: printing never emits a `Delimiter::None` group at a
// level the pattern parser read (the raw contents of a macro call or a type stay as received).
#pragma once

#include "adt/opt.h"
#include "adt/vec.h"
#include "diagnostics/error.h"
#include "syntax/parse.h"

namespace vantor::syntax {

// A lone identifier (`x`, `None`) is an identifier pattern: the grammar cannot tell a binding
// from a unit struct or variant, and name resolution is the compiler's. `Self`, `self`,
// `crate::X` and every path with `::` or a qualified self are path patterns.
enum class PatKind : uint8_t {
  Const,        // `const { ... }`                       tokens
  Ident,        // `ref mut name @ sub`                  by_ref, mutability, name, at, elems[0]
  Lit,          // `1`, `-1`, `'a'`, `b"x"`, `true`      tokens
  Macro,        // `m!(...)`                             tokens
  Or,           // `| a | b | c`                         leading_vert, elems, seps (`|`)
  Paren,        // `(p)`                                 group, elems[0]
  Path,         // `E::V`, `<T as U>::C`, `Self`         tokens
  Range,        // `1..=9`, `a..`, `..=b`, `1...9`       tokens
  Reference,    // `&mut p`                              and_token, mutability, elems[0]
  Rest,         // `..`                                  tokens
  Slice,        // `[a, b, ..]`                          group, elems, seps (`,`)
  Struct,       // `S { f: p, ref g, .. }`               path, group, fields, seps, rest
  Tuple,        // `()`, `(a,)`, `(a, b)`, `(..)`        group, elems, seps (`,`)
  TupleStruct,  // `S(a, b)`                             path, group, elems, seps (`,`)
  Type,         // `p: T`                                elems[0], colon, ty
  Verbatim,     // `box p`                               tokens
  Wild,         // `_`                                   tokens
};

// The kinds that keep only their tokens: no sub-pattern, nothing that an edit changes. A switch
// over PatKind names them as `VANTOR_PAT_TOKEN_KINDS:`, case labels, so that the compiler still
// checks that the switch handles every kind.
#define VANTOR_PAT_TOKEN_KINDS              \
  case ::vantor::syntax::PatKind::Const:    \
  case ::vantor::syntax::PatKind::Lit:      \
  case ::vantor::syntax::PatKind::Macro:    \
  case ::vantor::syntax::PatKind::Path:     \
  case ::vantor::syntax::PatKind::Range:    \
  case ::vantor::syntax::PatKind::Rest:     \
  case ::vantor::syntax::PatKind::Verbatim: \
  case ::vantor::syntax::PatKind::Wild

// The delimiter and spans of a container's group, for rebuilding it around edited children.
struct GroupSpans {
  Delimiter delimiter = Delimiter::Parenthesis;
  Span whole, open, close;
};

struct PatField;

// The members that build, move and destroy a pattern are defined once, in pat.cpp, rather than
// in every unit that holds one.
struct Pat {
  Pat();
  Pat(Pat&& other) noexcept;
  Pat(const Pat& other) = default;
  // Never assigned (the or-pattern rule starts its node over in place), so not compiled.
  Pat& operator=(Pat&& other) = delete;
  Pat& operator=(const Pat& other) = delete;
  ~Pat();

  PatKind kind = PatKind::Wild;

  // The kinds of VANTOR_PAT_TOKEN_KINDS: every token of the pattern.
  TokenStream tokens;

  // Ident: the optional `ref`, the optional `mut`, the name, and the `@` when a sub-pattern
  // (elems[0]) follows. Reference: the `&` and the optional `mut`.
  Opt<TokenTree> by_ref;
  Opt<TokenTree> mutability;
  Opt<TokenTree> name;
  Opt<TokenTree> at;
  Opt<TokenTree> and_token;

  // Or: the optional leading `|`.
  Opt<TokenTree> leading_vert;

  // Struct, TupleStruct: the path before the group.
  TokenStream path;
  // Paren, Slice, Struct, Tuple, TupleStruct: the group the children stand in.
  GroupSpans group;

  // The sub-patterns: Ident (the `@` sub-pattern, if any), Reference, Paren and Type (exactly
  // one), Or (the alternatives), Slice, Tuple and TupleStruct (the elements).
  Vec<Pat> elems;
  // Separators: seps[i] follows elems[i] (fields[i] for Struct): `,` or, for Or, `|`. There
  // are as many as children, or one fewer when no trailing separator was written.
  Vec<TokenTree> seps;

  // Struct: the fields, and the final `..` (with its attributes) or empty.
  Vec<PatField> fields;
  TokenStream rest;

  // Type: the `:` and the type as received.
  Opt<TokenTree> colon;
  TokenStream ty;

  void to_tokens(TokenStream& out) const;
};

// One field of a struct pattern: `#[attr] name: pat`, `0: pat`, or the shorthand `ref mut name`
// (no member, no colon), which prints as its pattern alone.
struct PatField {
  PatField();
  PatField(PatField&& other) noexcept;
  PatField(const PatField& other) = default;
  PatField& operator=(PatField&& other) = delete;  // as a pattern's
  PatField& operator=(const PatField& other) = delete;
  ~PatField();

  TokenStream attrs;      // outer attributes, as received
  Opt<TokenTree> member;  // the field name or tuple index; absent for shorthand
  Opt<TokenTree> colon;
  Pat pat;
  bool is_shorthand() const { return !member.has_value(); }
  void to_tokens(TokenStream& out) const;
};

// Patterns and fields hold lists, streams and trees, none of which points into itself: a list of
// them moves them by their bytes.
}  // namespace vantor::syntax
template <>
inline constexpr bool vantor::relocatable_by_bytes<vantor::syntax::Pat> = true;
template <>
inline constexpr bool vantor::relocatable_by_bytes<vantor::syntax::PatField> = true;
namespace vantor::syntax {

// One pattern without top-level `|` (function parameters, `@` sub-patterns, the whole input of
// the pattern cleaner).
Result<Pat> parse_pat_single(ParseStream& in);

namespace pat_detail {
// A pattern read into `out` (an empty one) where it stands. With `allow_alternatives`, a
// leading `|` and alternatives are allowed (match arms, `let`, nested positions): a single
// alternative without a leading `|` is read as itself, not as an or-pattern.
Status parse_pat_into(ParseStream& in, bool allow_alternatives, Pat& out);
}  // namespace pat_detail

}  // namespace vantor::syntax

// A pattern's result, compiled once in pat.cpp.
namespace vantor {
extern template void Result<syntax::Pat>::destroy();
}  // namespace vantor
