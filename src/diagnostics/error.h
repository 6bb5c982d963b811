// The one error value of the core, and the small result types that carry it.
#pragma once

#include <cstdint>
#include <new>

#include "adt/inline.h"
#include "adt/text.h"
#include "adt/vec.h"
#include "tokens/tokens.h"

namespace vantor {

// Identity of the thread a message was created on (an opaque number, equal for equal threads).
uint64_t current_thread_identity();

struct ErrorMessage {
  Text text;
  Span start;
  Span end;
  uint64_t origin_thread = 0;
};

// A message holds a text and plain values: a list of messages moves them by their bytes.
template <>
inline constexpr bool relocatable_by_bytes<ErrorMessage> = true;

class MacroError {
 public:
  MacroError();
  // Inline: the plug-in never copies an error, so only the tests that do compile this.
  MacroError(const MacroError& other) = default;
  MacroError(MacroError&& other) noexcept;
  // Never assigned a copy: deleted, so that the core unit does not compile the list's.
  MacroError& operator=(const MacroError& other) = delete;
  MacroError& operator=(MacroError&& other) noexcept;
  ~MacroError();

  // One message whose range starts and ends at `span`.
  static MacroError at(Span span, Text&& text);
  // The same for a fixed message, whose text is made here rather than at each call.
  static MacroError at(Span span, const char* text);
  // One message over the printed tokens of an element: from its first top-level tree to its
  // last (a group counting as one tree, with the span of the whole group); the call site when
  // there are none.
  static MacroError spanning(const TokenStream& tokens, Text&& text);
  static MacroError spanning(const TokenTree& tree, Text&& text);
  // Anything with `void to_tokens(TokenStream&) const`.
  template <class Element>
  static MacroError spanning(const Element& element, Text&& text) requires
      requires(const Element& e, TokenStream& out) {
    e.to_tokens(out);
  }
  {
    TokenStream printed;
    element.to_tokens(printed);
    return spanning(printed, vantor::move(text));
  }

  const Vec<ErrorMessage>& messages() const;
  // The text of the first message, with nothing added.
  const Text& text() const { return messages_.front().text; }
  Span start() const { return messages_.front().start; }
  Span end() const { return messages_.front().end; }
  // `::core::compile_error!{"..."}` for every message, in order.
  TokenStream render() const;

 private:
  Vec<ErrorMessage> messages_;
};

// `tokens` followed by the rendering of `error`.
TokenStream token_stream_with_error(TokenStream tokens, MacroError error);

// How every message of a fault of the core itself begins, panic or compile error.
inline constexpr StrView internal_error_prefix = "vantor-macros internal error: ";

// What one macro call answers: the tokens that replace the invocation, or a panic message,
// which the compiler reports as a failed invocation.
struct MacroOutput {
  TokenStream tokens;
  bool panicked = false;
  Text panic_message;
  static MacroOutput expansion(TokenStream tokens) { return {vantor::move(tokens), false, {}}; }
  static MacroOutput panic(Text message) { return {TokenStream{}, true, vantor::move(message)}; }
  // A fault of the core itself, never of the user's input: reported as a panic.
  static MacroOutput internal_error(const Text& what) {
    return panic(Text(internal_error_prefix) + what);
  }
};

namespace error_detail {
// The destruction of a result whose value needs none: one function for all of them.
void drop_unless_ok(bool ok, MacroError& error);
}  // namespace error_detail

// A value or the error that prevented it. A plain tagged union (not two `std::optional`s):
// it is instantiated for many `T`, and every user of the core pays for each instantiation. The
// members that touch only the error or the flag are inlined, so that each `T` compiles just its
// moves, copies and destruction.
template <class T>
class [[nodiscard]] Result {
 public:
  // NOLINTNEXTLINE: implicit by design
  VANTOR_INLINE Result(T&& value) : value_(static_cast<T&&>(value)), ok_(true) {}
  // NOLINTNEXTLINE: implicit by design
  VANTOR_INLINE Result(const T& value) : value_(value), ok_(true) {}
  // From an error, moved or copied in place: an error passed on (`return r.take_error();`)
  // moves once, with no temporary for the caller to destroy.
  // NOLINTNEXTLINE: implicit by design
  Result(MacroError&& error) : error_(static_cast<MacroError&&>(error)), ok_(false) {}
  // NOLINTNEXTLINE: implicit by design
  VANTOR_INLINE Result(const MacroError& error) : error_(error), ok_(false) {}
  Result(Result&& other) noexcept : ok_(other.ok_) {
    if (ok_)
      ::new (static_cast<void*>(&value_)) T(vantor::move(other.value_));
    else
      ::new (static_cast<void*>(&error_)) MacroError(vantor::move(other.error_));
  }
  Result(const Result& other) : ok_(other.ok_) {
    if (ok_)
      ::new (static_cast<void*>(&value_)) T(other.value_);
    else
      ::new (static_cast<void*>(&error_)) MacroError(other.error_);
  }
  // Copy and move assignment in one: `other` is a fresh copy or move, never `*this`.
  Result& operator=(Result other) noexcept {
    destroy();
    ::new (static_cast<void*>(this)) Result(vantor::move(other));
    return *this;
  }
  VANTOR_INLINE ~Result() {
    if constexpr (trivially_destructible<T>)
      error_detail::drop_unless_ok(ok_, error_);
    else
      destroy();
  }

  VANTOR_INLINE bool ok() const { return ok_; }
  VANTOR_INLINE explicit operator bool() const { return ok_; }
  VANTOR_INLINE T& operator*() { return value_; }
  VANTOR_INLINE const T& operator*() const { return value_; }
  VANTOR_INLINE T* operator->() { return &value_; }
  VANTOR_INLINE const T* operator->() const { return &value_; }
  VANTOR_INLINE T& value() { return value_; }
  VANTOR_INLINE const MacroError& error() const { return error_; }
  // The error, to be moved from.
  VANTOR_INLINE MacroError&& take_error() { return static_cast<MacroError&&>(error_); }

 private:
  void destroy() {
    if (ok_)
      value_.~T();
    else
      error_.~MacroError();
  }
  union {
    T value_;
    MacroError error_;
  };
  bool ok_;
};

// Success or the error that prevented it (an error always has at least one message).
class [[nodiscard]] Status {
 public:
  Status();
  Status(MacroError&& error);  // NOLINT: implicit by design
  // Inline: the plug-in never copies an error into a status, nor a status, nor calls `ok()`;
  // the tests do, and only they compile these.
  Status(const MacroError& error) : error_(error) {}  // NOLINT: implicit by design
  Status(const Status& other) = default;
  Status(Status&& other) noexcept;
  Status& operator=(const Status& other) = delete;  // as for the error
  Status& operator=(Status&& other) noexcept;
  ~Status();
  bool ok() const { return error_.messages().empty(); }
  explicit operator bool() const;
  const MacroError& error() const { return error_; }
  // The error, to be moved from.
  VANTOR_INLINE MacroError&& take_error() { return static_cast<MacroError&&>(error_); }

 private:
  MacroError error_;
};

// The result of a stream, which every unit returns, compiled once in error.cpp.
extern template Result<TokenStream>::Result(MacroError&&);
extern template void Result<TokenStream>::destroy();

}  // namespace vantor
