#include "syntax/quote.h"

#include <string>

namespace vantor::syntax {

namespace quote_detail {

// What a template character starts.
enum class CharKind : uint8_t { Other, Space, Word, Digit, Punct, Open, Close, Quote, Hole };

struct CharTable {
  CharKind kind[256]{};
  constexpr CharTable() {
    kind[static_cast<unsigned char>(' ')] = kind[static_cast<unsigned char>('\n')] =
        CharKind::Space;
    for (int c = 'a'; c <= 'z'; ++c) kind[c] = CharKind::Word;
    for (int c = 'A'; c <= 'Z'; ++c) kind[c] = CharKind::Word;
    kind[static_cast<unsigned char>('_')] = CharKind::Word;
    for (int c = '0'; c <= '9'; ++c) kind[c] = CharKind::Digit;
    for (char c : std::string_view("!#%&'*+,-./:;<=>?@^|~"))
      kind[static_cast<unsigned char>(c)] = CharKind::Punct;
    for (char c : std::string_view("([{")) kind[static_cast<unsigned char>(c)] = CharKind::Open;
    for (char c : std::string_view(")]}")) kind[static_cast<unsigned char>(c)] = CharKind::Close;
    kind[static_cast<unsigned char>('"')] = CharKind::Quote;
    kind[static_cast<unsigned char>('$')] = CharKind::Hole;
  }
  CharKind operator[](char c) const { return kind[static_cast<unsigned char>(c)]; }
  bool is_word(char c) const {
    const CharKind k = (*this)[c];
    return k == CharKind::Word || k == CharKind::Digit;
  }
};

inline constexpr CharTable chars;

// Reads one template, building its tokens in the same pass.
struct Speller {
  Span span;
  std::string_view text;
  std::initializer_list<Hole> holes;

  [[noreturn]] void fail(const char* why, std::string_view what = {}) const {
    throw InternalError{"quote: " + std::string(why) + std::string(what) + " in template `" +
                        std::string(text) + "`"};
  }

  const Hole& find(std::string_view name) const {
    for (const Hole& h : holes) {
      if (h.name == name) return h;
    }
    fail("unknown hole $", name);
  }

  size_t word_end(size_t i) const {
    while (i < text.size() && chars.is_word(text[i])) ++i;
    return i;
  }

  // The index after the string literal that starts at `i`.
  size_t string_end(size_t i) const {
    for (++i; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '"') {
        return i + 1;
      }
    }
    fail("unterminated string");
  }

  // The index of the `)` that closes the `(` at `open`.
  size_t matching_paren(size_t open) const {
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
      const CharKind k = chars[text[i]];
      if (k == CharKind::Quote) i = string_end(i) - 1;
      if (k == CharKind::Open) ++depth;
      if (k == CharKind::Close && --depth == 0) return i;
    }
    fail("unclosed delimiter");
  }

  // Spells `text[i, end)` onto `out` up to the closer `closer` (none when 0), and returns the
  // index after that closer; `item` is the repetition index, or -1 outside one.
  size_t spell(size_t i, size_t end, TokenStream& out, long item, char closer) const {
    while (i < end) {
      const char c = text[i];
      switch (chars[c]) {
        case CharKind::Space:
          ++i;
          break;
        case CharKind::Word:
        case CharKind::Digit: {
          const size_t e = word_end(i + 1);
          const std::string_view word = text.substr(i, e - i);
          out.push(chars[c] == CharKind::Digit ? TokenTree::literal(word, span)
                                               : TokenTree::ident(word, span));
          i = e;
          break;
        }
        case CharKind::Punct: {
          const bool joint = c == '\'' || (i + 1 < end && chars[text[i + 1]] == CharKind::Punct);
          out.push(TokenTree::punct(c, joint ? Spacing::Joint : Spacing::Alone, span));
          ++i;
          break;
        }
        case CharKind::Quote: {
          const size_t e = string_end(i);
          out.push(TokenTree::literal(text.substr(i, e - i), span));
          i = e;
          break;
        }
        case CharKind::Open: {
          TokenStream inner;
          inner.reserve(8);
          const char inner_closer = c == '(' ? ')' : c == '[' ? ']' : '}';
          i = spell(i + 1, end, inner, item, inner_closer);
          const Delimiter d = c == '('   ? Delimiter::Parenthesis
                              : c == '[' ? Delimiter::Bracket
                                         : Delimiter::Brace;
          out.push(TokenTree::group(d, std::move(inner), span));
          break;
        }
        case CharKind::Close:
          if (c != closer) fail("unbalanced delimiters");
          return i + 1;
        case CharKind::Hole:
          i = fill(i + 1, end, out, item);
          break;
        case CharKind::Other:
          fail("unexpected character ", text.substr(i, 1));
      }
    }
    if (closer != 0) fail("unclosed delimiter");
    return i;
  }

  // The hole after a `$` at `i - 1`: `$name` or `$( ... ) sep *`; returns the index after it.
  size_t fill(size_t i, size_t end, TokenStream& out, long item) const {
    if (i < end && chars.is_word(text[i])) {
      const size_t e = word_end(i);
      const Hole& h = find(text.substr(i, e - i));
      switch (h.kind) {
        case Hole::Kind::Stream:
          out.append(h.value);
          break;
        case Hole::Kind::Tree:
          out.push(h.tree);
          break;
        case Hole::Kind::List:
          if (item < 0) fail("list hole outside a repetition: $", h.name);
          out.append(h.items[static_cast<size_t>(item)]);
          break;
      }
      return e;
    }
    if (i >= end || text[i] != '(') fail("`$` not followed by a name or `(`");
    const size_t close = matching_paren(i);
    size_t next = close + 1;
    char separator = 0;
    if (next < end && text[next] != '*' && chars[text[next]] == CharKind::Punct)
      separator = text[next++];
    if (next >= end || text[next] != '*') fail("repetition without `*`");
    const size_t length = list_length(i + 1, close);
    for (size_t k = 0; k < length; ++k) {
      if (k > 0 && separator != 0) out.push(TokenTree::punct(separator, Spacing::Alone, span));
      spell(i + 1, close, out, static_cast<long>(k), 0);
    }
    return next + 1;
  }

  // The length shared by the list holes in `text[i, end)`.
  size_t list_length(size_t i, size_t end) const {
    bool found = false;
    size_t length = 0;
    for (; i < end; ++i) {
      if (text[i] == '"') {
        i = string_end(i) - 1;
      } else if (text[i] == '$' && i + 1 < end && chars.is_word(text[i + 1])) {
        const size_t e = word_end(i + 1);
        const Hole& h = find(text.substr(i + 1, e - i - 1));
        if (h.kind == Hole::Kind::List) {
          if (found && h.items.size() != length)
            fail("lists of different lengths repeated together");
          length = h.items.size();
          found = true;
        }
        i = e - 1;
      }
    }
    if (!found) fail("repetition over no list hole");
    return length;
  }
};

}  // namespace quote_detail

TokenStream quote(Span span, std::string_view text, std::initializer_list<Hole> holes) {
  const quote_detail::Speller speller{span, text, holes};
  TokenStream out;
  out.reserve(text.size() / 3 + 1);
  speller.spell(0, text.size(), out, -1, 0);
  return out;
}

Hole hole(std::string_view name, TokenStream value) {
  Hole h;
  h.name = name;
  h.value = std::move(value);
  return h;
}

Hole hole(std::string_view name, TokenTree value) {
  Hole h;
  h.name = name;
  h.kind = Hole::Kind::Tree;
  h.tree = std::move(value);
  return h;
}

Hole hole_list(std::string_view name, std::vector<TokenStream> items) {
  Hole h;
  h.name = name;
  h.kind = Hole::Kind::List;
  h.items = std::move(items);
  return h;
}

Hole hole_ident(std::string_view name, std::string_view text, Span span) {
  return hole(name, TokenTree::ident(text, span));
}

Hole hole_usize(std::string_view name, uint64_t value, Span span) {
  char digits[32];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char spelled[32];
  for (size_t i = 0; i < n; ++i) spelled[i] = digits[n - 1 - i];
  std::string_view suffix = "usize";
  for (size_t i = 0; i < suffix.size(); ++i) spelled[n + i] = suffix[i];
  return hole(name, TokenTree::literal(std::string_view(spelled, n + suffix.size()), span));
}

Hole hole_bool(std::string_view name, bool value, Span span) {
  return hole(name, TokenTree::ident(value ? "true" : "false", span));
}

}  // namespace vantor::syntax
