// Texts of the core: `StrView`, a borrowed run of bytes, and `Text`, an owned one.
//
// The standard string headers are costly to read for every translation unit of every user of
// the plug-in, and the standard string instantiates many functions. The core needs little of
// them: slices, comparisons and concatenation of short messages. Texts hold bytes (UTF-8 where they
// come from Rust source); no locale, no character traits.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "adt/check.h"
#include "adt/vec.h"

namespace vantor {

namespace text_detail {
template <class A, class B>
inline constexpr bool same_type = false;
template <class A>
inline constexpr bool same_type<A, A> = true;

// A standard `string_view` of bytes, known by its members, so that the plug-in's build never
// reads <string_view>. A standard
// string, a `Slice<char>` or any other type of a pointer and a size has no `remove_prefix` or
// no `traits_type`.
template <class S>
concept standard_string_view = requires(S& s, const char* p, size_t n) {
  typename S::traits_type;
  S(p, n);
  s.remove_prefix(n);
}
&&same_type<typename S::value_type, char>;
}  // namespace text_detail

class StrView {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  constexpr StrView() = default;
  constexpr StrView(const char* text) : data_(text), size_(length_of(text)) {}  // NOLINT
  constexpr StrView(const char* text, size_t size) : data_(text), size_(size) {}
  // Any contiguous text with `data()` and `size()`: a `Text`, or a standard string or view in
  // the tests and tools.
  template <class S>
  constexpr StrView(const S& text) requires requires {  // NOLINT: implicit by design
    text.data();
    text.size();
  } : data_(text.data()), size_(text.size()) {
  }
  // Into a standard `string_view` alone (the tests and tools); a standard string is made by
  // `std_string` (tools/lib/std_text.h), any other type explicitly from `data()` and `size()`.
  template <class S>
  constexpr operator S() const requires text_detail::standard_string_view<S>  // NOLINT
  {
    return S(data_, size_);
  }

  constexpr size_t size() const { return size_; }
  constexpr size_t length() const { return size_; }
  bool empty() const;
  constexpr const char* data() const { return data_; }
  const char* begin() const;
  const char* end() const;
  char operator[](size_t i) const;
  constexpr char front() const {
    VANTOR_ASSERT(size_ > 0);
    return data_[0];
  }
  constexpr char back() const {
    VANTOR_ASSERT(size_ > 0);
    return data_[size_ - 1];
  }

  // The bytes from `at` (at most `count` of them); `at` may be the size, not more.
  constexpr StrView substr(size_t at, size_t count = npos) const {
    VANTOR_ASSERT(at <= size_);
    if (at > size_) at = size_;
    if (count > size_ - at) count = size_ - at;
    return StrView(data_ + at, count);
  }
  constexpr void remove_prefix(size_t n) {
    VANTOR_ASSERT(n <= size_);
    data_ += n;
    size_ -= n;
  }
  constexpr void remove_suffix(size_t n) {
    VANTOR_ASSERT(n <= size_);
    size_ -= n;
  }
  constexpr bool starts_with(StrView prefix) const {
    return prefix.size_ <= size_ && substr(0, prefix.size_) == prefix;
  }
  constexpr bool starts_with(char c) const { return size_ > 0 && data_[0] == c; }
  constexpr bool ends_with(StrView suffix) const {
    return suffix.size_ <= size_ && substr(size_ - suffix.size_) == suffix;
  }
  // The first `c` at or after `from`, or `npos`.
  constexpr size_t find(char c, size_t from = 0) const {
    for (size_t i = from; i < size_; ++i)
      if (data_[i] == c) return i;
    return npos;
  }
  constexpr size_t find(StrView part, size_t from = 0) const {
    for (size_t i = from; i + part.size_ <= size_; ++i)
      if (substr(i, part.size_) == part) return i;
    return npos;
  }
  constexpr size_t rfind(char c) const {
    for (size_t i = size_; i > 0; --i)
      if (data_[i - 1] == c) return i - 1;
    return npos;
  }
  constexpr bool contains(char c) const { return find(c) != npos; }

  friend constexpr bool operator==(StrView a, StrView b) {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.size_; ++i)
      if (a.data_[i] != b.data_[i]) return false;
    return true;
  }
  // Byte-wise order, shorter first on a common prefix.
  friend constexpr bool operator<(StrView a, StrView b) {
    const size_t n = a.size_ < b.size_ ? a.size_ : b.size_;
    for (size_t i = 0; i < n; ++i)
      if (a.data_[i] != b.data_[i])
        return static_cast<unsigned char>(a.data_[i]) < static_cast<unsigned char>(b.data_[i]);
    return a.size_ < b.size_;
  }
  friend constexpr bool operator>(StrView a, StrView b) { return b < a; }

 private:
  static constexpr size_t length_of(const char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
  }
  const char* data_ = "";
  size_t size_ = 0;
};

class Text {
 public:
  Text();
  Text(const char* text);  // NOLINT: implicit by design
  Text(StrView text);      // NOLINT: implicit by design
  Text(size_t count, char c) {
    for (size_t i = 0; i < count; ++i) push_back(c);
  }
  template <class S>
  explicit Text(const S& text) requires requires {
    text.data();
    text.size();
  } : Text(StrView(text.data(), text.size())) {
  }
  Text(const Text& other);
  Text(Text&& other) noexcept;
  // Inline: the plug-in never assigns a copy of a text; only where one is assigned is it compiled.
  Text& operator=(const Text& other) = default;
  Text& operator=(Text&& other) noexcept;
  ~Text();

  size_t size() const;
  size_t length() const { return size(); }
  bool empty() const;  // never the final 0 alone
  const char* data() const;
  const char* c_str() const { return data(); }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }
  char operator[](size_t i) const {
    VANTOR_ASSERT(i < size());
    return chars_[i];
  }
  char& operator[](size_t i) {
    VANTOR_ASSERT(i < size());
    return chars_[i];
  }
  char back() const {
    VANTOR_ASSERT(!empty());
    return chars_[size() - 1];
  }
  StrView view() const;
  // Into a standard `string_view` alone, as a `StrView`.
  template <class S>
  operator S() const requires text_detail::standard_string_view<S>  // NOLINT
  {
    return S(data(), size());
  }
  StrView substr(size_t at, size_t count = StrView::npos) const { return view().substr(at, count); }
  size_t find(char c, size_t from = 0) const { return view().find(c, from); }
  size_t find(StrView part, size_t from = 0) const { return view().find(part, from); }
  size_t rfind(char c) const { return view().rfind(c); }
  bool starts_with(StrView prefix) const { return view().starts_with(prefix); }
  bool ends_with(StrView suffix) const { return view().ends_with(suffix); }

  void reserve(size_t n) { chars_.reserve(n + 1); }
  void clear() { chars_.clear(); }
  Text& append(StrView text);
  Text& push_back(char c);
  void pop_back() {
    VANTOR_ASSERT(!empty());
    chars_.pop_back();
    chars_.back() = 0;
    if (chars_.size() == 1) chars_.clear();
  }
  Text& operator+=(StrView text);
  Text& operator+=(const Text& text) { return append(text.view()); }
  Text& operator+=(const char* text);
  Text& operator+=(char c);

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, StrView b) { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) { return a.view() == StrView(b); }
  friend bool operator<(const Text& a, const Text& b) { return a.view() < b.view(); }

 private:
  Vec<char> chars_;  // the bytes and a final 0, or nothing for the empty text
};

// A text is a vector of its bytes.
template <>
inline constexpr bool relocatable_by_bytes<Text> = true;

// Inline: only the tests and tools join a text and a view.
inline Text operator+(Text a, StrView b) { return static_cast<Text&&>(a.append(b)); }
Text operator+(Text a, const Text& b);
Text operator+(Text a, const char* b);
inline Text operator+(Text a, char b) { return static_cast<Text&&>(a.push_back(b)); }
inline Text operator+(StrView a, const Text& b) { return Text(a).append(b.view()); }
Text operator+(const char* a, const Text& b);

// `pattern` with each `{}` in it replaced by the next value: a message built from a literal and
// a value or two by one call, with no text made for each piece.
Text format(const char* pattern, StrView value);
Text format(const char* pattern, StrView first, StrView second);

// Decimal digits of `n`.
Text to_text(uint64_t n);

}  // namespace vantor
