// Pattern cleaning for the selection macro: a pattern that binds nothing by `ref` or `mut`, so
// that it can test a value through a reference without moving it or borrowing it mutably.
#pragma once

#include "syntax/pat.h"
#include "tokens/tokens.h"

namespace vantor::select {

// Removes, in place, the `ref` and `mut` of every identifier pattern and the `mut` of every
// `&mut` reference pattern that the walk reaches. The walk goes into `@` sub-patterns,
// references, alternatives, slices, tuples, tuple-struct and struct patterns and typed
// patterns; it stops at a parenthesised pattern, which is kept as written.
void clean_pattern(syntax::Pat& pat);

// Parses `input` as exactly one pattern without top-level `|` (looking through invisible
// groups), cleans it and prints it back with the input's spans. Anything else, including empty
// input and tokens left over, comes back unchanged.
TokenStream clean_pattern_macro(const TokenStream& input);

}  // namespace vantor::select
