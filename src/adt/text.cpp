// The out-of-line part of the owned texts.
#include "adt/text.h"

namespace vantor {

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
