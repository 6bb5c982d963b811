// The lexer: Rust source text to tokens, as the compiler lexes it.
#pragma once

#include "adt/text.h"
#include "adt/vec.h"
#include "tokens/tokens.h"

namespace vantor {

struct SourcePosition {
  uint32_t line = 0;    // 1-based
  uint32_t column = 0;  // 1-based, in characters
};

struct SourceRange {
  SourcePosition start;
  SourcePosition end;  // just past the token's last character
};

// Spans of lexed text: span handle h >= 1 stands for ranges[h - 1]; handle 0 is the call site.
// Only the tools and tests lex with line:column spans: `add` and the `lex_tokens` that fills a
// map are in tools/lib/source_map.cpp, not in the plug-in.
struct SourceMap {
  Vec<SourceRange> ranges;
  Span add(SourceRange range);
  // Null for the call site or an unknown handle. Inline: only the tools and tests look up.
  const SourceRange* find(Span span) const {
    if (span.handle == 0 || span.handle > ranges.size()) return nullptr;
    return &ranges[span.handle - 1];
  }
};

// The tokens of a text, or the error that ended its lexing (and no tokens): its message, at
// the span of the offending text.
struct LexOutcome {
  TokenStream tokens;
  bool failed = false;
  Text message;
  Span error_span;
};

// Spans given by the caller for lexed text: `span_of(context, begin, end, open)` is the span of
// the source bytes [begin, end); for a group's whole span, `open` is the span given to its
// opening delimiter (call_site otherwise).
struct SpanSource {
  Span (*span_of)(void* context, size_t begin, size_t end, Span open) = nullptr;
  void* context = nullptr;
};

// Every token gets a span of its own, recorded in `map`; a group's span covers it whole, and
// its opening and closing delimiters get spans of their own. Errors (unterminated literal or
// comment, unbalanced delimiter, stray character, invalid UTF-8) sit at the offending text.
// `lex` of diagnostics/lex.h gives the error as a `MacroError`.
LexOutcome lex_tokens(StrView source, SourceMap& map);
// Every token and group carries `span` (`crate` paths), or, with `spans`, the spans it gives.
LexOutcome lex_tokens(StrView source, Span span, SpanSource spans = {});

}  // namespace vantor
