// The printer: tokens back to source text.
#pragma once

#include <string>

#include "adt/std_text.h"
#include "tokens/tokens.h"

namespace vantor {

// Compact source text: one space between tokens, none after a joint punctuation character,
// groups with their delimiters (nothing for an invisible one). Lexing the result gives the same
// trees back.
std::string print(const TokenStream& stream);

// Readable Rust: line breaks after `;` and around brace groups, four-space indentation. Used by
// the expansion tool; also lexes back to the same trees.
std::string format(const TokenStream& stream);

}  // namespace vantor
