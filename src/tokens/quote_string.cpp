/*
 * Builds a double-quoted literal in one pass over the bytes, escaping quotes, backslashes and
 * control characters.
 */
#include "tokens/quote_string.h"

namespace vantor {

Text quote_string(StrView value) {
  static constexpr char hex[] = "0123456789abcdef";
  Text out;
  // Room for the two quotes and an unescaped value; each escape needs more.
  out.reserve(value.size() + 2);
  out.push_back('"');
  // Unsigned, so UTF-8 bytes from 0x80 up don't turn negative and pass `c < 0x20`.
  for (unsigned char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          // High digit first: 0x1b gives `\x1b`.
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));  // printable ASCII and UTF-8 bytes stay as they are
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace vantor
