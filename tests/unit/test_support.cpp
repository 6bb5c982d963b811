/*
 * Turns source text into tokens for the tests, and turns tokens, spans and errors back into short
 * strings that can be compared with literals. Spans mean something only together with the
 * SourceMap filled while lexing, so lex_or_fail returns both and the dump functions take the map
 * again. One recursive printer serves the dumps with and without positions. Apart from these,
 * case_name makes an identifier-like name out of arbitrary input.
 */
#include "test_support.h"

namespace vantor::testing {

// ADD_FAILURE records the failure but does not leave the function, so the throw is what keeps a
// test from going on with no tokens.
Lexed lex_or_fail(std::string_view source) {
  Lexed out;
  Result<TokenStream> tokens = lex(source, out.map);
  if (!tokens.ok()) {
    std::string message = "lex error: " + dump(tokens.error(), out.map);
    ADD_FAILURE() << message << "\n  in: " << source;
    throw std::runtime_error(message);
  }
  out.tokens = std::move(*tokens);
  return out;
}

static std::string position_text(SourcePosition p) {
  return std::to_string(p.line) + ":" + std::to_string(p.column);
}

std::string describe(Span span, const SourceMap& map) {
  if (span == call_site) return "call-site";
  const SourceRange* r = map.find(span);
  if (r == nullptr) return "?";
  // A range of one column is shortened to its start: 1:20-1:21 becomes `1:20`.
  if (r->start.line == r->end.line && r->end.column == r->start.column + 1) {
    return position_text(r->start);
  }
  return position_text(r->start) + "-" + position_text(r->end);
}

// A null map leaves out the positions, at every nesting level.
static void dump_into(const TokenStream& tokens, const SourceMap* map, std::string& out) {
  bool first = true;
  for (const TokenTree& t : tokens) {
    if (!first) out.push_back(' ');
    first = false;
    switch (t.kind()) {
      case TreeKind::Ident:
      case TreeKind::Literal:
        out += t.text();
        break;
      case TreeKind::Punct:
        out.push_back(t.punct_char());
        if (t.spacing() == Spacing::Joint) out.push_back('~');
        break;
      case TreeKind::Group: {
        static constexpr const char* open[] = {"(", "{", "[", "«"};
        static constexpr const char* close[] = {")", "}", "]", "»"};
        // The delimiter's numeric value indexes both tables, so their order has to match the order
        // of the Delimiter enumerators.
        int d = static_cast<int>(t.delimiter());
        out += open[d];
        dump_into(t.stream(), map, out);
        out += close[d];
        break;
      }
    }
    if (map != nullptr) out += "@" + describe(t.span(), *map);
  }
}

std::string dump(const TokenStream& tokens, const SourceMap& map) {
  std::string out;
  dump_into(tokens, &map, out);
  return out;
}

std::string dump_text(const TokenStream& tokens) {
  std::string out;
  dump_into(tokens, nullptr, out);
  return out;
}

std::string dump(const MacroError& error, const SourceMap& map) {
  if (error.start() == call_site && error.end() == call_site)
    return std_string("call-site " + error.text());
  const SourceRange* start = map.find(error.start());
  const SourceRange* end = map.find(error.end());
  // An error can run over several tokens, so the text joins the start of the first range to the
  // end of the last. Unlike describe, it does not shorten one column: a fault at a single `)`
  // reads `1:9-1:10`.
  std::string from = start ? position_text(start->start) : describe(error.start(), map);
  std::string to = end ? position_text(end->end) : describe(error.end(), map);
  return from + "-" + to + " " + std_string(error.text());
}

struct PunctuationWord {
  char c;
  const char* word;
};

constexpr PunctuationWord punctuation_words[] = {
    {'"', "quote"},  {'\'', "apos"},    {'\\', "bslash"},  {'#', "hash"},     {'/', "slash"},
    {'*', "star"},   {'.', "dot"},      {',', "comma"},    {';', "semi"},     {':', "colon"},
    {'=', "eq"},     {'<', "lt"},       {'>', "gt"},       {'!', "bang"},     {'~', "tilde"},
    {'+', "plus"},   {'-', "minus"},    {'%', "percent"},  {'^', "caret"},    {'&', "amp"},
    {'|', "bar"},    {'@', "at"},       {'$', "dollar"},   {'?', "question"}, {'(', "lparen"},
    {')', "rparen"}, {'[', "lbracket"}, {']', "rbracket"}, {'{', "lbrace"},   {'}', "rbrace"},
};

static const char* punctuation_word(char c) {
  for (const PunctuationWord& p : punctuation_words) {
    if (p.c == c) return p.word;
  }
  return nullptr;
}

// Letters and digits are kept, punctuation becomes words, and white space and `_` merely separate:
// `a::b` gives `a_colon_colon_b`.
std::string case_name(std::string_view input) {
  constexpr size_t longest = 60;
  constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  auto end_word = [&out] {
    if (!out.empty() && out.back() != '_') out.push_back('_');
  };
  bool in_bytes = false;  // a run of other bytes (a UTF-8 sequence, say) is one `x` word
  for (char c : input) {
    // The limit is tested at word boundaries, so the word that crosses 60 characters is finished
    // and the name can be longer than that.
    if (out.size() >= longest && !in_bytes && (out.back() == '_')) break;
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const char* word = punctuation_word(c);
    bool other =
        !alnum && word == nullptr && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '_';
    if (in_bytes && !other) end_word();
    if (alnum) {
      out.push_back(c);
    } else if (word != nullptr) {
      end_word();
      out += word;
      out.push_back('_');
    } else if (other) {
      if (!in_bytes) {
        end_word();
        out.push_back('x');
      }
      // Plain char may be signed; without the cast a byte above 0x7F could give a negative index
      // into `hex`.
      auto byte = static_cast<unsigned char>(c);
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0xF]);
    } else {
      end_word();
    }
    in_bytes = other;
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  // Input made up of separators alone, or no input, still gets a usable name.
  return out.empty() ? "empty" : out;
}

}  // namespace vantor::testing
