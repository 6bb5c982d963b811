// The lexer: Rust source text (edition 2021) to token trees, in one pass over the bytes.
//
// Groups are built with an explicit stack of open frames, so nesting depth costs heap, never
// call stack. Spans come from the caller's SpanSource (the tools' line:column of every token) or
// are all one given span. Doc comments become `#[doc = "..."]` attributes, as the compiler hands
// them to macros.
#include "tokens/lexer.h"

#include "adt/code_point_ranges.h"
#include "adt/text.h"
#include "adt/utf8.h"
#include "tokens/quote_string.h"
#include "tokens/xid_tables.h"

namespace vantor {

namespace lexer_detail {

// XID_Start of a character beyond ASCII (the callers class ASCII bytes themselves).
inline bool is_xid_start(char32_t cp) {
  return in_ranges(xid_start_ranges, packed_count(sizeof(xid_start_ranges)), cp);
}

enum CharClass : uint8_t {
  Other,
  Space,
  IdentStart,  // a-z A-Z _
  Digit,
  Operator,  // = < > ! ~ + - * / % ^ & | @ . , ; : # $ ? '
  Open,
  Close,
  Quote,
  NonAscii,
};

// A switch, not a table built while compiling, which would cost the compiler's evaluator a step
// per byte value on every build.
inline CharClass class_of(unsigned char c) {
  if (c >= 0x80) return NonAscii;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return IdentStart;
  if (c >= '0' && c <= '9') return Digit;
  // clang-format off
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '\v': case '\f': return Space;
    case '=': case '<': case '>': case '!': case '~': case '+': case '-': case '*': case '/':
    case '%': case '^': case '&': case '|': case '@': case '.': case ',': case ';': case ':':
    case '#': case '$': case '?': case '\'': return Operator;
    case '(': case '[': case '{': return Open;
    case ')': case ']': case '}': return Close;
    case '"': return Quote;
    default: return Other;
  }
  // clang-format on
}

bool is_reserved_raw_name(StrView name) {
  constexpr const char* reserved[] = {"_", "crate", "self", "super", "Self"};
  for (const char* word : reserved) {
    if (name == word) return true;
  }
  return false;
}

struct Frame {
  size_t first = 0;  // index of the group's first tree in the pending buffer
  Delimiter delimiter = Delimiter::None;
  char open_char = 0;
  size_t open_offset = 0;
  Span open_span;
};

class Lexer {
 public:
  Lexer(StrView source, SpanSource spans, Span fixed)
      : src_(reinterpret_cast<const unsigned char*>(source.data())),
        n_(source.size()),
        spans_(spans),
        fixed_(fixed) {}

  LexOutcome run();

 private:
  // --- spans ---
  Span span_of(size_t begin, size_t end) {
    if (spans_.span_of == nullptr) return fixed_;
    return spans_.span_of(spans_.context, begin, end, call_site);
  }

  // --- looking ---
  unsigned char at(size_t i) const { return i < n_ ? src_[i] : 0; }
  bool starts_ident(size_t i) const {
    if (i >= n_) return false;
    CharClass k = class_of(src_[i]);
    if (k == IdentStart) return true;
    if (k != NonAscii) return false;
    char32_t cp;
    return decode_utf8(src_ + i, src_ + n_, cp) != 0 && is_xid_start(cp);
  }
  // End of the identifier characters from `i` on (XID_Continue).
  size_t ident_end(size_t i) const {
    while (i < n_) {
      unsigned char c = src_[i];
      if (c < 0x80) {
        CharClass k = class_of(c);
        if (k != IdentStart && k != Digit) break;
        ++i;
        continue;
      }
      char32_t cp;
      size_t len = decode_utf8(src_ + i, src_ + n_, cp);
      // XID_Continue beyond ASCII.
      if (len == 0 ||
          !in_ranges(xid_continue_ranges, packed_count(sizeof(xid_continue_ranges)), cp))
        break;
      i += len;
    }
    return i;
  }
  // Checks the UTF-8 sequence at `i` inside a literal or comment; returns its length.
  // A bad sequence fails the lexing and counts as the rest of the text, which ends the loop
  // reading it.
  size_t checked_char(size_t i) {
    char32_t cp;
    size_t len = decode_utf8(src_ + i, src_ + n_, cp);
    if (len != 0) return len;
    fail(i, i + 1, "invalid UTF-8 in source text");
    return n_ - i;
  }

  // Keeps the first error and jumps to the end of the text, so that every rule's loop ends and
  // `run` reports it.
  void fail(size_t begin, size_t end, Text message) {
    if (!failed_) {
      failed_ = true;
      failure_begin_ = begin;
      failure_end_ = end;
      failure_message_ = static_cast<Text&&>(message);
    }
    pos_ = n_;
  }
  // A fixed message: the text is made here rather than at each of the rules' calls.
  void fail(size_t begin, size_t end, const char* message) { fail(begin, end, Text(message)); }
  // A message with `value` in its `{}`, formatted here rather than at each call.
  void fail(size_t begin, size_t end, const char* pattern, StrView value) {
    fail(begin, end, format(pattern, value));
  }
  void fail_unknown_start(size_t begin, size_t end, char32_t cp);

  // --- producing ---
  void push_punct(char ch, size_t offset) {
    Spacing spacing = Spacing::Alone;
    if (ch == '\'') {
      spacing = Spacing::Joint;  // only lifetimes produce a lone quote, and it joins its name
    } else if (offset + 1 < n_ && class_of(src_[offset + 1]) == Operator &&
               src_[offset + 1] != '\'') {
      unsigned char next = src_[offset + 1];
      bool comment_follows = next == '/' && (at(offset + 2) == '/' || at(offset + 2) == '*');
      if (!comment_follows) spacing = Spacing::Joint;
    }
    pending_.push_punct(ch, spacing, span_of(offset, offset + 1));
  }
  // A literal from `begin` whose body ends at `i`, with the suffix after it; lexing goes on
  // after the suffix.
  void push_literal(size_t begin, size_t i) {
    const size_t end = starts_ident(i) ? ident_end(i) : i;
    pos_ = end;
    pending_.push_literal(text(begin, end), span_of(begin, end));
  }
  StrView text(size_t begin, size_t end) const {
    return StrView(reinterpret_cast<const char*>(src_) + begin, end - begin);
  }

  // --- rules; each starts at pos_ and leaves pos_ after what it read ---
  void lex_token();
  void open_group(char ch);
  void close_group(char ch);
  void line_comment();
  void block_comment();
  void doc_attribute(bool inner, size_t begin, size_t end, StrView body);
  void identifier();
  void raw_identifier();
  void quote();
  void char_literal(size_t begin, size_t body);
  void string_literal(size_t begin, size_t quote);
  void raw_string_literal(size_t begin, size_t hashes);
  void number();
  size_t digits_end(size_t i, bool hex, bool& any) const;
  void non_ascii();

  const unsigned char* src_;
  size_t n_;
  SpanSource spans_;
  Span fixed_;
  size_t pos_ = 0;
  Vec<Frame> frames_;
  // Trees of every open group live in one buffer, each group's from its frame's `first` on.
  TokenStream pending_;
  bool failed_ = false;
  // The first error, which ends the lexing: the offending text and the message.
  size_t failure_begin_ = 0;
  size_t failure_end_ = 0;
  Text failure_message_;
};

LexOutcome Lexer::run() {
  // A byte-order mark is not part of the text.
  if (n_ >= 3 && src_[0] == 0xEF && src_[1] == 0xBB && src_[2] == 0xBF) pos_ = 3;
  // A shebang line (`#!` not starting an inner attribute) is skipped whole.
  if (at(pos_) == '#' && at(pos_ + 1) == '!') {
    size_t i = pos_ + 2;
    while (i < n_ && (src_[i] == ' ' || src_[i] == '\t')) ++i;
    if (at(i) != '[') {
      while (pos_ < n_ && src_[pos_] != '\n') ++pos_;
    }
  }
  frames_.reserve(8);
  frames_.push_back(Frame{});
  pending_.reserve(n_ / 3 + 4 < (1 << 16) ? n_ / 3 + 4 : 1 << 16);
  while (pos_ < n_) lex_token();
  if (!failed_ && frames_.size() > 1) {
    const Frame& f = frames_.back();
    fail(f.open_offset, f.open_offset + 1, "unclosed delimiter `{}`", StrView(&f.open_char, 1));
  }
  if (failed_) {
    Span at = span_of(failure_begin_, failure_end_);
    return LexOutcome{TokenStream(), true, vantor::move(failure_message_), at};
  }
  return LexOutcome{vantor::move(pending_), false, Text(), call_site};
}

void Lexer::lex_token() {
  unsigned char c = src_[pos_];
  switch (class_of(c)) {
    case Space:
      do ++pos_;
      while (pos_ < n_ && class_of(src_[pos_]) == Space);
      return;
    case IdentStart:
      if (c == 'r' && at(pos_ + 1) == '#' && starts_ident(pos_ + 2)) return raw_identifier();
      if (c == 'r' && (at(pos_ + 1) == '"' || at(pos_ + 1) == '#')) {
        return raw_string_literal(pos_, pos_ + 1);
      }
      if (c == 'b' || c == 'c') {
        unsigned char d = at(pos_ + 1);
        if (d == '"') return string_literal(pos_, pos_ + 1);
        if (c == 'b' && d == '\'') return char_literal(pos_, pos_ + 2);
        if (d == 'r' && (at(pos_ + 2) == '"' || at(pos_ + 2) == '#')) {
          return raw_string_literal(pos_, pos_ + 2);
        }
      }
      return identifier();
    case Digit:
      return number();
    case Quote:
      return string_literal(pos_, pos_);
    case Operator:
      if (c == '/' && at(pos_ + 1) == '/') return line_comment();
      if (c == '/' && at(pos_ + 1) == '*') return block_comment();
      if (c == '\'') return quote();
      push_punct(static_cast<char>(c), pos_);
      ++pos_;
      return;
    case Open:
      return open_group(static_cast<char>(c));
    case Close:
      return close_group(static_cast<char>(c));
    case NonAscii:
      return non_ascii();
    case Other:
      break;
  }
  return fail_unknown_start(pos_, pos_ + 1, c);
}

// "unknown start of token" for the character `cp` at [begin, end), which names invisible
// characters by their escapes.
void Lexer::fail_unknown_start(size_t begin, size_t end, char32_t cp) {
  bool invisible = cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD || cp == 0x1680 ||
                   (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) ||
                   (cp >= 0x205F && cp <= 0x2064) || cp == 0x3000 || cp == 0xFEFF;
  if (!invisible) return fail(begin, end, "unknown start of token: {}", text(begin, end));
  static constexpr char hex[] = "0123456789abcdef";
  Text message = "unknown start of token: \\u{";
  bool any = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    unsigned digit = (cp >> shift) & 15;
    if (digit != 0 || any || shift == 0) {
      message.push_back(hex[digit]);
      any = true;
    }
  }
  message.push_back('}');
  fail(begin, end, vantor::move(message));
}

void Lexer::non_ascii() {
  char32_t cp;
  size_t len = decode_utf8(src_ + pos_, src_ + n_, cp);
  if (len == 0) return fail(pos_, pos_ + 1, "invalid UTF-8 in source text");
  // Unicode Pattern_White_Space beyond ASCII.
  if (cp == 0x85 || cp == 0x200E || cp == 0x200F || cp == 0x2028 || cp == 0x2029) {
    pos_ += len;
    return;
  }
  if (is_xid_start(cp)) return identifier();
  return fail_unknown_start(pos_, pos_ + len, cp);
}

void Lexer::open_group(char ch) {
  Frame f;
  f.delimiter = ch == '('   ? Delimiter::Parenthesis
                : ch == '[' ? Delimiter::Bracket
                            : Delimiter::Brace;
  f.first = pending_.size();
  f.open_char = ch;
  f.open_offset = pos_;
  f.open_span = span_of(pos_, pos_ + 1);
  ++pos_;
  frames_.push_back(vantor::move(f));
}

void Lexer::close_group(char ch) {
  if (frames_.size() == 1) {
    return fail(pos_, pos_ + 1, "unexpected closing delimiter: `{}`", StrView(&ch, 1));
  }
  Frame& f = frames_.back();
  char expected = f.open_char == '(' ? ')' : f.open_char == '[' ? ']' : '}';
  if (ch != expected) {
    return fail(pos_, pos_ + 1,
                format("mismatched closing delimiter: `{}` (expected `{}`)", StrView(&ch, 1),
                       StrView(&expected, 1)));
  }
  const Span whole = spans_.span_of == nullptr
                         ? fixed_
                         : spans_.span_of(spans_.context, f.open_offset, pos_ + 1, f.open_span);
  Span close = span_of(pos_, pos_ + 1);
  ++pos_;
  Vec<TokenTree> contents;
  Vec<TokenTree>& pending = pending_.trees();
  contents.reserve(pending.size() - f.first);
  for (size_t i = f.first; i < pending.size(); ++i)
    contents.push_back(static_cast<TokenTree&&>(pending[i]));
  pending.truncate(f.first);
  TokenTree group =
      TokenTree::group(f.delimiter, TokenStream(vantor::move(contents)), whole, f.open_span, close);
  frames_.pop_back();
  pending_.push(vantor::move(group));
}

void Lexer::line_comment() {
  size_t begin = pos_;
  size_t end = begin + 2;
  while (end < n_ && src_[end] != '\n') {
    end += src_[end] < 0x80 ? 1 : checked_char(end);
  }
  pos_ = end;
  unsigned char marker = at(begin + 2);
  // A CRLF line ending is not part of the comment's text.
  size_t body_end = end > begin + 3 && src_[end - 1] == '\r' ? end - 1 : end;
  if (marker == '!') {
    doc_attribute(true, begin, body_end, text(begin + 3, body_end));
  } else if (marker == '/' && at(begin + 3) != '/') {
    doc_attribute(false, begin, body_end, text(begin + 3, body_end));
  }
}

void Lexer::block_comment() {
  size_t begin = pos_;
  size_t i = begin + 2;
  size_t depth = 1;
  while (depth > 0) {
    if (i >= n_) {
      return fail(begin, begin + 2, "unterminated block comment");
    }
    unsigned char c = src_[i];
    if (c == '*' && at(i + 1) == '/') {
      --depth;
      i += 2;
    } else if (c == '/' && at(i + 1) == '*') {
      ++depth;
      i += 2;
    } else {
      i += c < 0x80 ? 1 : checked_char(i);
    }
  }
  pos_ = i;
  unsigned char marker = at(begin + 2);
  size_t body_end = i - 2;
  if (marker == '!') {
    doc_attribute(true, begin, i, text(begin + 3, body_end));
  } else if (marker == '*' && begin + 4 < i && at(begin + 3) != '*' && at(begin + 3) != '/') {
    doc_attribute(false, begin, i, text(begin + 3, body_end));
  }
}

// `#` [`!`] `[doc = "<text>"]`, every token at the comment's span.
void Lexer::doc_attribute(bool inner, size_t begin, size_t end, StrView body) {
  Span span = span_of(begin, end);
  pending_.push_punct('#', Spacing::Alone, span);
  if (inner) pending_.push_punct('!', Spacing::Alone, span);
  TokenStream attr;
  attr.reserve(3);
  attr.push_ident("doc", span);
  attr.push_punct('=', Spacing::Alone, span);
  attr.push_literal(quote_string(body), span);
  pending_.push_group(Delimiter::Bracket, vantor::move(attr), span);
}

void Lexer::identifier() {
  size_t begin = pos_;
  size_t end = ident_end(begin);
  if (end == begin) end = begin + 1;  // `_` and ASCII letters are always taken
  // Edition 2021 reserves `prefix#`, `prefix"` and `prefix'` for future literal forms.
  unsigned char next = at(end);
  if ((next == '#' || next == '"' || next == '\'') && text(begin, end) != "_") {
    return fail(begin, end, "prefix `{}` is unknown", text(begin, end));
  }
  pos_ = end;
  pending_.push_ident(text(begin, end), span_of(begin, end));
}

void Lexer::raw_identifier() {
  size_t begin = pos_;
  size_t end = ident_end(begin + 2);
  StrView name = text(begin + 2, end);
  if (is_reserved_raw_name(name)) {
    return fail(begin, end, "`{}` cannot be a raw identifier", name);
  }
  pos_ = end;
  pending_.push_ident(text(begin, end), span_of(begin, end));
}

// A quote starts a character literal, a lifetime or a label.
void Lexer::quote() {
  size_t begin = pos_;
  unsigned char first = at(begin + 1);
  // `'x'` is a character whatever `x` is; the check looks one whole character ahead.
  size_t first_len = 1;
  char32_t cp;
  if (first >= 0x80 && begin + 1 < n_) {
    first_len = decode_utf8(src_ + begin + 1, src_ + n_, cp);
    if (first_len == 0) first_len = 1;
  }
  bool can_be_lifetime =
      at(begin + 1 + first_len) != '\'' && (starts_ident(begin + 1) || class_of(first) == Digit);
  if (!can_be_lifetime) return char_literal(begin, begin + 1);
  size_t name = begin + 1;
  bool raw = first == 'r' && at(begin + 2) == '#' && starts_ident(begin + 3);
  size_t end = ident_end(raw ? begin + 3 : name);
  if (at(end) == '\'') {
    // `'ab'`: a quoted run of identifier characters is a character literal, and too long.
    return fail(begin, end + 1, "character literal may only contain one codepoint");
  }
  if (class_of(first) == Digit) {
    return fail(begin, end, "lifetimes cannot start with a number");
  }
  if (raw && text(begin + 3, end) == "_") {
    return fail(begin, end, "`'_` cannot be a raw lifetime");
  }
  push_punct('\'', begin);
  pending_.push_ident(text(name, end), span_of(name, end));
  pos_ = end;
}

// `'x'` or `b'x'`: `body` is the offset just past the opening quote.
void Lexer::char_literal(size_t begin, size_t body) {
  size_t i = body;
  for (;;) {
    if (i >= n_) return fail(begin, body, "unterminated character literal");
    unsigned char c = src_[i];
    if (c == '\'' && i == body) return fail(begin, i + 1, "empty character literal");
    if (c == '\'') {
      ++i;
      break;
    }
    // A slash or line break right after the opening quote may only be the whole character;
    // elsewhere it means the quote was never closed (likely a comment or the next line).
    bool single = i == body && at(i + 1) == '\'';
    if ((c == '/' || c == '\n') && !single) {
      return fail(begin, body, "unterminated character literal");
    }
    if (c == '\\') {
      ++i;
      if (i >= n_) return fail(begin, body, "unterminated character literal");
    }
    i += src_[i] < 0x80 ? 1 : checked_char(i);
  }
  push_literal(begin, i);
}

// `"..."`, `b"..."`, `c"..."`: `quote` is the offset of the opening quote.
void Lexer::string_literal(size_t begin, size_t quote) {
  size_t i = quote + 1;
  for (;;) {
    if (i >= n_) {
      return fail(begin, quote + 1,
                  quote == begin ? "unterminated double quote string"
                                 : (src_[begin] == 'b' ? "unterminated double quote byte string"
                                                       : "unterminated C string"));
    }
    unsigned char c = src_[i];
    if (c == '"') break;
    if (c == '\\') {
      ++i;
      if (i < n_) i += src_[i] < 0x80 ? 1 : checked_char(i);
    } else {
      i += c < 0x80 ? 1 : checked_char(i);
    }
  }
  push_literal(begin, i + 1);
}

// `r#"..."#` and its `br`/`cr` forms: `hashes` is the offset just past the `r`.
void Lexer::raw_string_literal(size_t begin, size_t hashes) {
  size_t i = hashes;
  while (i < n_ && src_[i] == '#') ++i;
  size_t count = i - hashes;
  if (count > 255)
    return fail(begin, i,
                "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols");
  if (at(i) != '"') {
    return fail(begin, i + 1,
                "found invalid character; only `#` is allowed in raw string delimitation");
  }
  ++i;
  for (;;) {
    if (i >= n_) return fail(begin, hashes + count + 1, "unterminated raw string");
    unsigned char c = src_[i];
    if (c == '"') {
      size_t j = i + 1;
      while (j < n_ && j - (i + 1) < count && src_[j] == '#') ++j;
      if (j - (i + 1) == count) {
        i = j;
        break;
      }
      i = j;
      continue;
    }
    i += c < 0x80 ? 1 : checked_char(i);
  }
  push_literal(begin, i);
}

// The end of the digits and underscores from `i` on (hexadecimal ones where `hex`); `any` tells
// whether a digit, not only underscores, was among them.
size_t Lexer::digits_end(size_t i, bool hex, bool& any) const {
  any = false;
  for (; i < n_; ++i) {
    const unsigned char c = src_[i];
    const bool digit =
        (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit && c != '_') break;
    any = any || digit;
  }
  return i;
}

void Lexer::number() {
  size_t begin = pos_;
  size_t i = begin;
  bool any = false;
  unsigned char second = at(begin + 1);
  if (src_[begin] == '0' && (second == 'x' || second == 'o' || second == 'b')) {
    i = digits_end(begin + 2, second == 'x', any);
    if (!any) return fail(begin, i, "no valid digits found for number");
  } else {
    i = digits_end(i, false, any);
    // `1.5` and `2.` are floats; `2..3`, `2.foo` and `2._x` keep the integer alone.
    if (at(i) == '.' && at(i + 1) != '.' && !starts_ident(i + 1)) {
      ++i;
      if (at(i) >= '0' && at(i) <= '9') i = digits_end(i, false, any);
    }
    if (at(i) == 'e' || at(i) == 'E') {
      size_t e = i;
      ++i;
      if (at(i) == '+' || at(i) == '-') ++i;
      i = digits_end(i, false, any);
      if (!any) return fail(e, i, "expected at least one digit in exponent");
    }
  }
  push_literal(begin, i);
}

}  // namespace lexer_detail

LexOutcome lex_tokens(StrView source, Span span, SpanSource spans) {
  return lexer_detail::Lexer(source, spans, span).run();
}

}  // namespace vantor
