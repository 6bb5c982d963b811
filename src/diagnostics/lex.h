// Lexing whose error is a `MacroError`, for the callers that report it.
#pragma once

#include "adt/move.h"
#include "adt/text.h"
#include "diagnostics/error.h"
#include "tokens/lexer.h"

namespace vantor {

// `lex_tokens` (tokens/lexer.h) with its error as the one message of a `MacroError`, over the
// offending text. Inline, so that a build compiles only the one it calls.
inline Result<TokenStream> lex(StrView source, SourceMap& map) {
  LexOutcome lexed = lex_tokens(source, map);
  if (lexed.failed) return MacroError::at(lexed.error_span, vantor::move(lexed.message));
  return vantor::move(lexed.tokens);
}
inline Result<TokenStream> lex(StrView source, Span span) {
  LexOutcome lexed = lex_tokens(source, span);
  if (lexed.failed) return MacroError::at(lexed.error_span, vantor::move(lexed.message));
  return vantor::move(lexed.tokens);
}

}  // namespace vantor
