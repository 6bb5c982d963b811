// Lexing whose error is a `MacroError`, for the callers that report it.
#pragma once

#include "adt/text.h"
#include "diagnostics/error.h"
#include "tokens/lexer.h"

namespace vantor {

// A lex error as the one message of a `MacroError`, over the offending text.
MacroError lex_error(LexError error);

// `lex_tokens` (tokens/lexer.h), with its error as a `MacroError`.
Result<TokenStream> lex(StrView source, SourceMap& map);
Result<TokenStream> lex(StrView source, Span span);

}  // namespace vantor
