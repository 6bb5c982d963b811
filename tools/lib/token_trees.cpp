// TokenTree members that only the tools, tests, fuzzers and benchmarks call: the plug-in's
// decoder makes its received trees in place, and the plug-in never edits a span or asks
// whether a group was opened.
#include "tokens/tokens.h"

namespace vantor {

TokenTree TokenTree::unopened_group(Delimiter delimiter, Span whole, Span open, Span close,
                                    uint32_t handle, const GroupSource* source) {
  TokenTree t;
  t.delimiter_ = delimiter;
  t.span_ = whole;
  t.origin_ = handle;
  t.u_.group.contents = new_contents();
  t.u_.group.contents->source = source;
  t.u_.group.contents->handle = handle;
  t.u_.group.open = open;
  t.u_.group.close = close;
  t.kind_ = TreeKind::Group;
  return t;
}

TokenTree TokenTree::text_on_request(TreeKind kind, Span span, uint32_t handle,
                                     const GroupSource* source) {
  TokenTree t;
  t.kind_ = kind;
  t.span_ = span;
  t.origin_ = handle;
  t.size_ = text_with_host;
  t.u_.host.source = source;
  t.u_.host.handle = handle;
  return t;
}

void TokenTree::set_span(Span span) {
  span_ = span;
  if (kind_ == TreeKind::Group) u_.group.open = u_.group.close = span;
  origin_ = no_origin;
}

bool TokenTree::is_opened() const {
  return kind_ != TreeKind::Group || u_.group.contents->source == nullptr;
}

}  // namespace vantor
