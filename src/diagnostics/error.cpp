#include "diagnostics/error.h"

#include <cstdint>

#include "tokens/quote_string.h"

namespace vantor {

uint64_t current_thread_identity() {
  // Each live thread has its own instance of a thread-local object, so its address tells the
  // threads apart on every platform without a threading header. It is never 0, the value of a
  // message that has no origin.
  static thread_local const char marker = 0;
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&marker));
}

// Out of line, the members of the error and the status: both units of the plug-in use them,
// and each is compiled once rather than in every unit.
MacroError::MacroError() = default;
MacroError::MacroError(MacroError&& other) noexcept = default;
MacroError& MacroError::operator=(MacroError&& other) noexcept = default;
MacroError::~MacroError() = default;
const Vec<ErrorMessage>& MacroError::messages() const { return messages_; }

Status::Status() = default;
Status::Status(MacroError&& error) : error_(vantor::move(error)) {}
Status::Status(Status&& other) noexcept = default;
Status& Status::operator=(Status&& other) noexcept = default;
Status::~Status() = default;
Status::operator bool() const { return error_.messages().empty(); }

MacroError MacroError::at(Span span, Text&& text) {
  MacroError e;
  e.messages_.push_back(ErrorMessage{vantor::move(text), span, span, current_thread_identity()});
  return e;
}

MacroError MacroError::at(Span span, const char* text) { return at(span, Text(text)); }

MacroError MacroError::spanning(const TokenStream& tokens, Text&& text) {
  Span start = tokens.empty() ? call_site : tokens.front().span();
  Span end = tokens.size() < 2 ? start : tokens.back().span();
  MacroError e;
  e.messages_.push_back(ErrorMessage{vantor::move(text), start, end, current_thread_identity()});
  return e;
}

MacroError MacroError::spanning(const TokenTree& tree, Text&& text) {
  return at(tree.span(), vantor::move(text));
}

namespace error_detail {

void drop_unless_ok(bool ok, MacroError& error) {
  if (!ok) error.~MacroError();
}

void render_message(const ErrorMessage& m, TokenStream& out) {
  bool same_thread = m.origin_thread == current_thread_identity();
  Span start = same_thread ? m.start : call_site;
  Span end = same_thread ? m.end : call_site;
  // `::core::compile_error!`, a punctuation where there is no identifier.
  struct Piece {
    const char* ident;
    char punct;
    Spacing spacing;
  };
  constexpr Piece path[] = {
      {nullptr, ':', Spacing::Joint}, {nullptr, ':', Spacing::Alone},
      {"core", 0, Spacing::Alone},    {nullptr, ':', Spacing::Joint},
      {nullptr, ':', Spacing::Alone}, {"compile_error", 0, Spacing::Alone},
      {nullptr, '!', Spacing::Alone},
  };
  for (const Piece& piece : path) {
    if (piece.ident != nullptr)
      out.push_ident(piece.ident, start);
    else
      out.push_punct(piece.punct, piece.spacing, start);
  }
  TokenStream inner;
  inner.push_literal(quote_string(m.text), end);
  out.push_group(Delimiter::Brace, vantor::move(inner), end);
}

}  // namespace error_detail

TokenStream MacroError::render() const {
  TokenStream out;
  out.reserve(messages_.size() * 8);
  for (const ErrorMessage& m : messages_) error_detail::render_message(m, out);
  return out;
}

TokenStream token_stream_with_error(TokenStream tokens, MacroError error) {
  tokens.append(error.render());
  return tokens;
}

template Result<TokenStream>::Result(MacroError&&);
template void Result<TokenStream>::destroy();

}  // namespace vantor
