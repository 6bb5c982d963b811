/*
 * Turns what either `lex_tokens` overload yields into a `Result`: an error becomes a `MacroError`
 * with one message at the error's span, and otherwise the tokens are moved out.
 */
#include "diagnostics/lex.h"

namespace vantor {

MacroError lex_error(LexError error) { return MacroError::at(error.span, vantor::move(error.message)); }

namespace lex_detail {
Result<TokenStream> reported(LexOutcome lexed) {
  if (lexed.error) return lex_error(vantor::move(*lexed.error));
  return vantor::move(lexed.tokens);
}
}  // namespace lex_detail

Result<TokenStream> lex(StrView source, SourceMap& map) {
  return lex_detail::reported(lex_tokens(source, map));
}

Result<TokenStream> lex(StrView source, Span span) {
  return lex_detail::reported(lex_tokens(source, span));
}

}  // namespace vantor
