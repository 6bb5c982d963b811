// Quoting from a template read at run time, for templates that are not known while compiling
// (the tests' and tools'); the plug-in's own templates are all read while compiling.
#pragma once

#include "syntax/quote.h"

namespace vantor::syntax {

// Reads `text` now; a malformed template gives the tokens of an internal error at `span`.
TokenStream quote(Span span, StrView text, std::initializer_list<Hole> holes);

}  // namespace vantor::syntax
