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

struct Meta {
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

Result<Vec<Attribute>> parse_outer_attributes(ParseStream& in);
Result<Vec<Attribute>> parse_inner_attributes(ParseStream& in);
Result<Meta> parse_meta(ParseStream& in);

// Zero or more meta items separated by `,`, an optional trailing `,`, used up wholly. A
// name-value item's value is a literal when exactly one literal (or `true`/`false`, or `-`
// with a numeric literal) is all that is left of the input; otherwise an expression that ends
// before the next top-level `,`; "unexpected attribute inside of attribute" for `#[..]`.
Result<Vec<Meta>> parse_meta_list(const TokenStream& args);

}  // namespace vantor::syntax
