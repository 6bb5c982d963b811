// Patterns, as a tree that an edit can change in place and that prints back losslessly.
// (Layout of `Pat` belongs to its implementation; these entry points are fixed.)
#pragma once

#include "diagnostics/error.h"
#include "syntax/parse.h"

namespace vantor::syntax {

struct Pat;

// One pattern without top-level `|` (function parameters, `@` sub-patterns, the whole input of
// the pattern cleaner).
Result<Pat> parse_pat_single(ParseStream& in);
// A leading `|` and alternatives allowed (match arms, `let`, nested positions).
Result<Pat> parse_pat_multi(ParseStream& in);

}  // namespace vantor::syntax
