// A listing of output tokens with the source positions of their spans.
#pragma once

#include <string>

#include "tokens/lexer.h"
#include "tokens/tokens.h"

namespace vantor::expand_tool {

// The position of `span` as `line:column`, `call-site` for the call site, or `?N` for a span
// that `map` does not know.
std::string describe_span(Span span, const SourceMap& map);

// One line per run of consecutive tokens that share a span: the span, then the tokens. A
// group's delimiters count as tokens carrying the group's span; an invisible group's delimiters
// print as `⟦` and `⟧`. Every line starts with `// `, so the listing can follow code as a comment.
std::string list_spans(const TokenStream& stream, const SourceMap& map);

}  // namespace vantor::expand_tool
