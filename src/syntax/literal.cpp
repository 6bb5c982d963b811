#include "syntax/literal.h"

#include <cstdint>

#include "adt/utf8.h"
#include "adt/vec.h"

namespace vantor::syntax {

Lit::Lit() = default;
Lit::Lit(Lit&& other) noexcept = default;
Lit::~Lit() = default;

namespace literal_detail {

// Bytes from 0x80 up belong to multi-byte UTF-8 characters, and all of them are accepted without
// looking at the character's class. The cast matters where `char` is signed, since such bytes
// would compare as negative.
bool is_ident_start(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_ident_continue(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

// A suffix is empty or an identifier.
bool is_valid_suffix(StrView s) {
  if (s.empty()) return true;
  if (!is_ident_start(s[0])) return false;
  for (char c : s)
    if (!is_ident_continue(c)) return false;
  return true;
}

// The suffix that starts at `from`, into `lit`; false when it is no identifier.
bool take_suffix(StrView text, size_t from, Lit& lit) {
  StrView suffix = text.substr(from);
  if (!is_valid_suffix(suffix)) return false;
  lit.suffix = Text(suffix);
  return true;
}

// Where the `quote` that closes a body opened at text[0] stands (escaped ones skipped), or
// `npos`.
size_t find_close(StrView text, char quote) {
  const char* s = text.data();
  const size_t n = text.size();
  for (size_t i = 1; i < n; ++i) {
    if (s[i] == '\\')
      ++i;
    else if (s[i] == quote)
      return i;
  }
  return StrView::npos;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Number of UTF-8 characters in `s` (continuation bytes not counted).
size_t count_chars(StrView s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

enum class QuoteKind { Str, Byte, C };

// Resolves the escapes of a quoted body (without its quotes); false on an invalid escape or a
// character the kind does not allow.
bool unescape(StrView body, QuoteKind kind, Text& out) {
  const char* s = body.data();  // read by index: no call per character
  const size_t n = body.size();
  for (size_t i = 0; i < n;) {
    char c = s[i];
    if (c != '\\') {
      if (c == '\r' && !(i + 1 < n && s[i + 1] == '\n')) return false;
      if (kind == QuoteKind::Byte && static_cast<unsigned char>(c) >= 0x80) return false;
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= n) return false;
    char e = s[i + 1];
    i += 2;
    switch (e) {
      case 'n':
      case 'r':
      case 't':
      case '\\':
      case '\'':
      case '"':
        out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        break;
      case '0':
        if (kind == QuoteKind::C) return false;
        out += '\0';
        break;
      case 'x': {
        if (i + 2 > n) return false;
        int hi = hex_value(s[i]), lo = hex_value(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        int v = hi * 16 + lo;
        if (kind == QuoteKind::Str && v > 0x7F) return false;
        if (kind == QuoteKind::C && v == 0) return false;
        out += static_cast<char>(v);
        i += 2;
        break;
      }
      case 'u': {
        if (kind == QuoteKind::Byte || i >= n || s[i] != '{') return false;
        ++i;
        uint32_t cp = 0;
        int digits = 0;
        while (i < n && s[i] != '}') {
          if (s[i] != '_') {
            int h = hex_value(s[i]);
            if (h < 0 || ++digits > 6) return false;
            cp = cp * 16 + static_cast<uint32_t>(h);
          } else if (digits == 0) {
            return false;
          }
          ++i;
        }
        if (i >= n || digits == 0) return false;
        ++i;  // the `}`
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (kind == QuoteKind::C && cp == 0) return false;
        append_utf8(out, cp);
        break;
      }
      case '\r':
        if (i >= n || s[i] != '\n') return false;  // only as the start of `\r\n`
        [[fallthrough]];
      case '\n':
        // A continuation: the newline and the whitespace after it are skipped.
        while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        break;
      default:
        return false;
    }
  }
  return true;
}

// `"..."suffix` (after any prefix letters): fills value and suffix.
bool classify_quoted(StrView text, QuoteKind kind, Lit& lit) {
  if (text.empty() || text[0] != '"') return false;
  size_t close = find_close(text, '"');
  if (close == StrView::npos || !take_suffix(text, close + 1, lit)) return false;
  Text value;
  if (!unescape(text.substr(1, close - 1), kind, value)) return false;
  lit.value = vantor::move(value);
  return true;
}

// `#*"..."#*suffix` (after the `r`): fills value and suffix.
bool classify_raw(StrView text, QuoteKind kind, Lit& lit) {
  const char* s = text.data();  // read by index: no call per character
  const size_t n = text.size();
  size_t hashes = 0;
  while (hashes < n && s[hashes] == '#') ++hashes;
  if (hashes >= n || s[hashes] != '"') return false;
  // The body ends at the first `"` followed by as many `#` as opened it.
  size_t close = hashes + 1;
  for (;; ++close) {
    if (close >= n) return false;
    if (s[close] != '"' || n - close - 1 < hashes) continue;
    size_t k = 0;
    while (k < hashes && s[close + 1 + k] == '#') ++k;
    if (k == hashes) break;
  }
  StrView body = text.substr(hashes + 1, close - hashes - 1);
  for (char c : body) {
    if (kind == QuoteKind::Byte && static_cast<unsigned char>(c) >= 0x80) return false;
    if (kind == QuoteKind::C && c == '\0') return false;
  }
  if (!take_suffix(text, close + 1 + hashes, lit)) return false;
  lit.value = Text(body);
  lit.raw = true;
  return true;
}

// `'x'suffix`: one character after escapes.
bool classify_char(StrView text, QuoteKind kind, Lit& lit) {
  if (text.size() < 3 || text[0] != '\'') return false;
  size_t close = find_close(text, '\'');
  if (close == StrView::npos || close == 1 || !take_suffix(text, close + 1, lit)) return false;
  StrView body = text.substr(1, close - 1);
  if (body[0] == '\\' && body.size() > 1 && (body[1] == '\n' || body[1] == '\r')) return false;
  Text value;
  if (!unescape(body, kind == QuoteKind::Byte ? QuoteKind::Byte : QuoteKind::Str, value))
    return false;
  // `\x` escapes in a char stop at 0x7f; a byte takes any.
  if (kind == QuoteKind::Byte ? value.size() != 1 : count_chars(value) != 1) return false;
  lit.value = vantor::move(value);
  return true;
}

bool is_float_suffix(StrView s) { return s == "f32" || s == "f64" || s == "f16" || s == "f128"; }

// The index past the decimal digits and `_` of `s` (`n` bytes) from `i` on.
size_t skip_decimal(const char* s, size_t n, size_t i) {
  while (i < n && ((s[i] >= '0' && s[i] <= '9') || s[i] == '_')) ++i;
  return i;
}

// An integer's value from its digits; false when they are not digits of `radix`.
bool take_integer(StrView digits, unsigned radix, Lit& lit) {
  lit.kind = LitKind::Int;
  lit.value = digits_to_decimal(digits, radix);
  return !lit.value.empty();
}

// A number: integer (any radix) or float, with its suffix.
bool classify_number(StrView text, Lit& lit) {
  const char* s = text.data();  // read by index: no call per character
  const size_t n = text.size();
  unsigned radix = 10;
  size_t i = 0;
  if (n >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    radix = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    i = 2;
  }
  if (radix != 10) {
    size_t start = i;
    // Hex digits include `e` and `f`: the suffix starts at the first other character. Digits
    // beyond the radix (`0b102`) make the literal invalid, as the compiler reports.
    while (i < n && (s[i] == '_' || hex_value(s[i]) >= 0) &&
           (radix == 16 || (s[i] >= '0' && s[i] <= '9') || s[i] == '_'))
      ++i;
    StrView digits = text.substr(start, i - start);
    if (!take_suffix(text, i, lit) || (is_float_suffix(lit.suffix) && radix != 16)) return false;
    return take_integer(digits, radix, lit);
  }
  i = skip_decimal(s, n, i);
  bool is_float = false;
  if (i < n && s[i] == '.' && !(i + 1 < n && (s[i + 1] == '.' || is_ident_start(s[i + 1])))) {
    is_float = true;
    i = skip_decimal(s, n, i + 1);
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t k = i + 1;
    if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
    while (k < n && s[k] == '_') ++k;
    if (k < n && s[k] >= '0' && s[k] <= '9') {
      is_float = true;
      i = skip_decimal(s, n, k);
    }
  }
  StrView number = text.substr(0, i);
  if (!take_suffix(text, i, lit)) return false;
  if (!is_float && !is_float_suffix(lit.suffix)) return take_integer(number, 10, lit);
  lit.kind = LitKind::Float;
  for (char c : number)
    if (c != '_') lit.value += c;
  return true;
}

// The quoted forms by their first two characters (`any`: the second is not looked at): the
// kind, how the rest is read, and how many prefix characters come before it.
enum class QuoteForm : uint8_t { Quoted, Raw, Char };
struct QuotePrefix {
  char first, second;
  uint8_t skip;
  LitKind kind;
  QuoteForm form;
  QuoteKind quote;
};
constexpr char any = 0;
constexpr QuotePrefix quote_prefixes[] = {
    {'"', any, 0, LitKind::Str, QuoteForm::Quoted, QuoteKind::Str},
    {'\'', any, 0, LitKind::Char, QuoteForm::Char, QuoteKind::Str},
    {'r', '#', 1, LitKind::Str, QuoteForm::Raw, QuoteKind::Str},
    {'r', '"', 1, LitKind::Str, QuoteForm::Raw, QuoteKind::Str},
    {'b', '"', 1, LitKind::ByteStr, QuoteForm::Quoted, QuoteKind::Byte},
    {'b', 'r', 2, LitKind::ByteStr, QuoteForm::Raw, QuoteKind::Byte},
    {'b', '\'', 1, LitKind::Byte, QuoteForm::Char, QuoteKind::Byte},
    {'c', '"', 1, LitKind::CStr, QuoteForm::Quoted, QuoteKind::C},
    {'c', 'r', 2, LitKind::CStr, QuoteForm::Raw, QuoteKind::C},
};

// Fills kind, value and suffix from a literal token's text (a leading `-` already removed).
bool classify_text(StrView text, Lit& lit) {
  if (text.empty()) return false;
  const char c = text.data()[0];
  const char next = text.size() > 1 ? text.data()[1] : '\0';  // the prefix's second character
  if (c >= '0' && c <= '9') return classify_number(text, lit);
  for (const QuotePrefix& p : quote_prefixes) {
    if (c != p.first || (p.second != any && next != p.second)) continue;
    lit.kind = p.kind;
    const StrView rest = text.substr(p.skip);
    switch (p.form) {
      case QuoteForm::Quoted:
        return classify_quoted(rest, p.quote, lit);
      case QuoteForm::Raw:
        return classify_raw(rest, p.quote, lit);
      case QuoteForm::Char:
        return classify_char(rest, p.quote, lit);
    }
  }
  return false;
}

// A literal token, or the identifier `true` or `false`.
bool is_literal_or_bool(const TokenTree& t) {
  if (t.is_literal()) return true;
  if (!t.is_ident()) return false;
  StrView text = t.text();
  return text == "true" || text == "false";
}

// `value` with a `-` in front.
void prepend_minus(Text& value) {
  Text negated("-");
  negated += value;
  value = vantor::move(negated);
}

// A token that already carries its own `-` does not count, so a separate `-` in front cannot make
// a doubly negated number.
bool is_number_token(const TokenTree* t) {
  if (!t || !t->is_literal()) return false;
  Lit lit = classify_literal(*t);
  return (lit.kind == LitKind::Int || lit.kind == LitKind::Float) && !lit.negative;
}

}  // namespace literal_detail

Text digits_to_decimal(StrView digits, unsigned radix) {
  // Little-endian base-10^9 limbs: a 128-bit value (or any longer one) converts exactly.
  Vec<uint32_t> limbs;
  limbs.push_back(0);
  bool any = false;
  for (char c : digits) {
    if (c == '_') continue;
    int d = literal_detail::hex_value(c);
    if (d < 0 || static_cast<unsigned>(d) >= radix) return {};
    any = true;
    uint64_t carry = static_cast<uint64_t>(d);
    for (uint32_t& limb : limbs) {
      uint64_t v = static_cast<uint64_t>(limb) * radix + carry;
      limb = static_cast<uint32_t>(v % 1000000000u);
      carry = v / 1000000000u;
    }
    if (carry) limbs.push_back(static_cast<uint32_t>(carry));
  }
  if (!any) return {};
  Text out = to_text(limbs.back());
  for (size_t i = limbs.size() - 1; i-- > 0;) {
    Text part = to_text(limbs[i]);
    for (size_t k = part.size(); k < 9; ++k) out += '0';
    out += part;
  }
  return out;
}

Lit classify_literal(const TokenTree& token) {
  Lit lit;
  lit.tokens.push(token);
  StrView text = token.text();
  if (!token.is_literal()) {
    if (token.is_ident() && (text == "true" || text == "false")) {
      lit.kind = LitKind::Bool;
      lit.bool_value = text == "true";
    }
    lit.value = Text(text);
    return lit;
  }
  bool negative = !text.empty() && text.data()[0] == '-';
  bool ok = literal_detail::classify_text(negative ? text.substr(1) : text, lit);
  if (ok && negative && lit.kind != LitKind::Int && lit.kind != LitKind::Float) ok = false;
  if (!ok) {
    // Nothing of what the classification filled in stays: the token as written.
    Lit verbatim;
    verbatim.tokens = vantor::move(lit.tokens);
    verbatim.value = Text(text);
    return verbatim;
  }
  lit.negative = negative;
  if (negative) literal_detail::prepend_minus(lit.value);
  return lit;
}

Opt<Lit> literal_from_tokens(const TokenStream& tokens) {
  if (tokens.size() == 1) {
    const TokenTree& t = tokens[0];
    if (literal_detail::is_literal_or_bool(t)) return classify_literal(t);
    return none;
  }
  if (tokens.size() == 2 && tokens[0].is_punct('-') &&
      literal_detail::is_number_token(&tokens[1])) {
    Lit lit = classify_literal(tokens[1]);
    lit.negative = true;
    literal_detail::prepend_minus(lit.value);
    lit.tokens = tokens;
    return lit;
  }
  return none;
}

size_t peek_literal_tokens(const ParseStream& in) {
  const TokenTree* t = in.peek_tree();
  if (!t) return 0;
  if (literal_detail::is_literal_or_bool(*t)) return 1;
  if (t->is_punct('-') && literal_detail::is_number_token(in.peek_tree(1))) return 2;
  return 0;
}

Opt<Lit> read_lit(ParseStream& in) {
  size_t n = peek_literal_tokens(in);
  if (n == 0) return none;
  TokenStream trees;
  for (size_t i = 0; i < n; ++i) trees.push(*in.next_tree());
  return literal_from_tokens(trees);
}

}  // namespace vantor::syntax
