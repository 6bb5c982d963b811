/*
 * Turns template text into tokens in two steps: read_template breaks it into quote steps, then
 * quote_steps builds the stream from them and the holes.
 */
#include "tools/lib/quote_text.h"

#include "adt/text.h"

namespace vantor::syntax {

TokenStream quote(Span span, StrView text, std::initializer_list<Hole> holes) {
  Vec<QuoteStep> steps;
  // One slot per template byte is the room the steps get; r.count tells how many were filled.
  steps.resize(text.size());
  const TemplateReading r = read_template(text, steps.data());
  if (r.fault != nullptr) {
    return quote_detail::internal_error_tokens(span, "quote: " + Text(r.fault) + " at " +
                                                         to_text(r.fault_at) + " in template `" +
                                                         Text(text) + "`");
  }
  return quote_steps(span, text, steps.data(), r.count, holes);
}

}  // namespace vantor::syntax
