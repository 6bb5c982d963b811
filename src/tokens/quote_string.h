// Quoting a text as a string literal.
#pragma once

#include "adt/text.h"

namespace vantor {

// The source text of a string literal whose value is exactly `value` (a doc comment's text, an
// error's message).
Text quote_string(StrView value);

}  // namespace vantor
