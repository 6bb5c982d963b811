// The printer: tokens back to source text.
#pragma once

#include <string>

#include "tokens/tokens.h"
#include "tools/lib/std_text.h"

namespace vantor {

// Compact source text: one space between tokens, none after a joint punctuation character,
// groups with their delimiters (nothing for an invisible one). Lexing the result gives the same
// trees back.
std::string print(const TokenStream& stream);

// Readable Rust, for the expansion tool: operators spaced as in Rust source, four-space
// indentation by nesting, line breaks after `;`, around blocks and after attributes, and lines
// longer than `max_width` columns broken after `(`/`[` and their commas or before the `.` of a
// method call (never inside generic arguments or closure parameters). Lexes back to the same
// trees.
std::string format(const TokenStream& stream, size_t max_width = 100);

}  // namespace vantor
