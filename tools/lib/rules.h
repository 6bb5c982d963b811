// Syntax rules that only the tools and tests call: the plug-in's own entry points never need
// them, so its build does not compile them.
#pragma once

#include "adt/vec.h"
#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/pat.h"
#include "syntax/quote.h"
#include "syntax/type.h"

namespace vantor::syntax {

// One expression, its kind and its tokens as received.
Result<Expr> parse_expr(ParseStream& in);

// Where a block follows (conditions, `match` scrutinees, `for` iterables): no struct literal
// at the top level.
Result<Expr> parse_expr_no_struct(ParseStream& in);

// One meta item, as inside an attribute's brackets.
Result<Meta> parse_meta(ParseStream& in);

// A pattern with a leading `|` and alternatives allowed, as `pat_detail::parse_pat_into` reads
// them.
Result<Pat> parse_pat_multi(ParseStream& in);

// `pat: Type` (a single pattern, a colon, a type), as parameters write it.
Result<Pat> parse_pat_typed(ParseStream& in);

// Consumes a group with this delimiter ("expected parentheses", "expected curly braces",
// "expected square brackets") and gives a stream over its contents.
Result<ParseStream> parse_group(ParseStream& in, Delimiter delimiter);

// One type, as `type_detail::read_type` reads it, with its tokens as received.
Result<Type> parse_type(ParseStream& in, bool allow_plus = true);

// Bounds joined by `+` (one bound without `allow_plus`), as `type_detail::pass_bounds` reads
// them, and their tokens as received.
Result<TokenStream> parse_bounds(ParseStream& in, bool allow_plus = true);

// One literal as `literal_from_tokens` counts one ("expected literal").
Result<Lit> parse_lit(ParseStream& in);

// A list hole from streams made already.
Hole hole_list(StrView name, Vec<TokenStream> items);

}  // namespace vantor::syntax
