// Attributes `#[...]` / `#![...]`, meta items, and comma-separated meta-item lists.
#pragma once

#include "adt/vec.h"
#include "syntax/expr.h"
#include "syntax/literal.h"
#include "syntax/path.h"

namespace vantor::syntax {

enum class MetaKind : uint8_t {
  Path,       // `name`
  List,       // `name(...)`, `name[...]`, `name{...}`; the contents stay raw
  NameValue,  // `name = value`
};

// The members that build, move and destroy a meta item or an attribute are defined once, in
// attr.cpp.
struct Meta {
  Meta();
  Meta(Meta&& other) noexcept;
  Meta(const Meta& other) = default;
  Meta& operator=(Meta&& other) noexcept = default;
  Meta& operator=(const Meta& other) = default;
  ~Meta();

  MetaKind kind = MetaKind::Path;
  Path path;
  TokenStream list;    // List: the delimited group tree, whole
  TokenStream eq;      // NameValue: the `=`
  Expr value;          // NameValue: the value (ExprKind::Lit for a literal)
  TokenStream tokens;  // as received
  // NameValue with a literal value (also one alone inside invisible groups): that literal,
  // classified; nothing otherwise.
  Opt<Lit> literal() const;
  void to_tokens(TokenStream& out) const { out.append(tokens); }
};

// An attribute keeps its trees only: parsing it checks the meta item inside the brackets, and
// the item is built again when a rule asks for it (most attributes only pass through).
struct Attribute {
  Attribute();
  Attribute(Attribute&& other) noexcept;
  Attribute(const Attribute& other) = default;
  Attribute& operator=(Attribute&& other) noexcept = default;
  Attribute& operator=(const Attribute& other) = default;
  ~Attribute();

  TokenTree pound;     // `#`
  TokenStream bang;    // `!` of an inner attribute; empty for an outer one
  TokenTree brackets;  // the `[...]` group, whole
  bool is_inner() const { return !bang.empty(); }
  // The meta item's path when it is one plain identifier followed by nothing, a delimited
  // group or `= literal` (the form of nearly every attribute); null otherwise.
  const TokenTree* simple_name() const;
  // The meta item inside the brackets, read from them on each call.
  Result<Meta> meta() const;
  // `#`, the `!` if inner, the bracket group.
  void to_tokens(TokenStream& out) const;
};

// Meta items and attributes hold trees, streams and vectors, which point only to what they own
// or share: a list of them moves them by their bytes.
}  // namespace vantor::syntax
template <>
inline constexpr bool vantor::relocatable_by_bytes<vantor::syntax::Meta> = true;
template <>
inline constexpr bool vantor::relocatable_by_bytes<vantor::syntax::Attribute> = true;
namespace vantor::syntax {

Result<Vec<Attribute>> parse_outer_attributes(ParseStream& in);
Result<Vec<Attribute>> parse_inner_attributes(ParseStream& in);

namespace attr_detail {
// One meta item: a path alone, with a delimited group, or with `= value`; read into `meta` (an
// empty one) where it stands.
Status read_meta_item(ParseStream& in, Meta& meta);
}  // namespace attr_detail

// Zero or more meta items separated by `,`, an optional trailing `,`, used up wholly. A
// name-value item's value is a literal when exactly one literal (or `true`/`false`, or `-`
// with a numeric literal) is all that is left of the input; otherwise an expression that ends
// before the next top-level `,`; "unexpected attribute inside of attribute" for `#[..]`.
Result<Vec<Meta>> parse_meta_list(const TokenStream& args);

}  // namespace vantor::syntax

// The lists and results of attributes and meta items, compiled once in attr.cpp.
namespace vantor {
extern template void Vec<syntax::Attribute>::drop_all();
extern template void Vec<syntax::Attribute>::drop_from(size_t);
extern template void Vec<syntax::Meta>::drop_all();
extern template void Vec<syntax::Meta>::drop_from(size_t);
extern template Result<Vec<syntax::Attribute>>::Result(MacroError&&);
extern template void Result<Vec<syntax::Attribute>>::destroy();
extern template void Result<Vec<syntax::Meta>>::destroy();
extern template void Result<syntax::Meta>::destroy();
}  // namespace vantor
