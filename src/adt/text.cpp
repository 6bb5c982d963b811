// The out-of-line part of the owned texts.
#include "adt/text.h"

namespace vantor {

// Out of line, the members of a view that both units of the plug-in call and no constant
// needs: each is compiled once rather than in every unit.
bool StrView::empty() const { return size_ == 0; }
const char* StrView::begin() const { return data_; }
const char* StrView::end() const { return data_ + size_; }
char StrView::operator[](size_t i) const {
  VANTOR_ASSERT(i < size_);
  return data_[i];
}

// Out of line, the members of a text that both units of the plug-in use: each is compiled once
// rather than in every unit.
Text::Text() = default;
Text::Text(const char* text) : Text(StrView(text)) {}
Text::Text(StrView text) { append(text); }
Text::Text(const Text& other) = default;
Text::Text(Text&& other) noexcept = default;
Text& Text::operator=(Text&& other) noexcept = default;
Text::~Text() = default;

size_t Text::size() const { return chars_.empty() ? 0 : chars_.size() - 1; }
bool Text::empty() const { return chars_.empty(); }
const char* Text::data() const { return chars_.empty() ? "" : chars_.data(); }
StrView Text::view() const { return StrView(data(), size()); }
Text& Text::operator+=(StrView text) { return append(text); }
Text& Text::operator+=(const char* text) { return append(StrView(text)); }
Text& Text::operator+=(char c) { return push_back(c); }

Text operator+(Text a, const Text& b) { return static_cast<Text&&>(a.append(b.view())); }
Text operator+(Text a, const char* b) { return static_cast<Text&&>(a.append(StrView(b))); }
Text operator+(const char* a, const Text& b) { return Text(a).append(b.view()); }

Text& Text::append(StrView text) {
  // Appending nothing to an empty text must not leave a lone final 0 in `chars_`.
  if (text.empty()) return *this;
  if (!chars_.empty()) chars_.pop_back();  // the final 0
  chars_.append(text.begin(), text.end());
  chars_.push_back(0);
  return *this;
}

Text& Text::push_back(char c) {
  if (!chars_.empty()) chars_.pop_back();
  chars_.push_back(c);
  chars_.push_back(0);
  return *this;
}

namespace text_detail {
Text format_values(const char* pattern, const StrView* values, size_t count) {
  Text out;
  size_t next = 0;
  const char* piece = pattern;
  for (const char* p = pattern; *p != 0; ++p) {
    if (p[0] != '{' || p[1] != '}' || next == count) continue;
    out.append(StrView(piece, static_cast<size_t>(p - piece)));
    out.append(values[next++]);
    piece = ++p + 1;
  }
  VANTOR_ASSERT(next == count);  // as many values as places
  out.append(StrView(piece));
  return out;
}
}  // namespace text_detail

Text format(const char* pattern, StrView value) {
  return text_detail::format_values(pattern, &value, 1);
}

Text format(const char* pattern, StrView first, StrView second) {
  const StrView values[2] = {first, second};
  return text_detail::format_values(pattern, values, 2);
}

Text to_text(uint64_t n) {
  // The largest `uint64_t`, 18446744073709551615, fills all 20.
  char digits[20];
  size_t count = 0;
  // Runs once even for 0; 407 is stored as 7, 0, 4, then copied out backwards.
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  Text out;
  out.reserve(count);
  while (count > 0) out.push_back(digits[--count]);
  return out;
}

}  // namespace vantor
