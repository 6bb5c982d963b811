// The printer: token trees back to source text, walking nested groups with an explicit stack.
//
// Both forms lex back to the same trees. Two punctuation characters are only written side by
// side when the first was Joint, and a space always separates words and literals, so no two
// tokens can merge into one (`> =` stays apart from `>=`, `r "x"` from `r"x"`).
#include "tokens/printer.h"

#include <cctype>
#include <string_view>

#include "adt/vec.h"

namespace vantor {

namespace printer_detail {

constexpr char open_char(Delimiter d) {
  return d == Delimiter::Parenthesis ? '(' : d == Delimiter::Brace ? '{' : '[';
}
constexpr char close_char(Delimiter d) {
  return d == Delimiter::Parenthesis ? ')' : d == Delimiter::Brace ? '}' : ']';
}

struct Level {
  const TokenStream* stream;
  size_t next;
  Delimiter delimiter;
};

// Calls `visit.token(tree)` for each leaf, `visit.open(group)` and `visit.close(group)` around
// each delimited group's contents; invisible groups are transparent.
template <class Visitor>
void walk(const TokenStream& stream, Visitor& visit) {
  Vec<Level> stack;
  stack.reserve(16);
  stack.push_back(Level{&stream, 0, Delimiter::None});
  const TokenTree* group_of_level = nullptr;
  Vec<const TokenTree*> groups;
  groups.reserve(16);
  groups.push_back(group_of_level);
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.stream->size()) {
      const TokenTree* g = groups.back();
      stack.pop_back();
      groups.pop_back();
      if (g != nullptr && g->delimiter() != Delimiter::None) visit.close(*g);
      continue;
    }
    const TokenTree& tree = (*level.stream)[level.next++];
    if (tree.is_group()) {
      if (tree.delimiter() != Delimiter::None) visit.open(tree);
      stack.push_back(Level{&tree.stream(), 0, tree.delimiter()});
      groups.push_back(&tree);
    } else {
      visit.token(tree);
    }
  }
}

// `/` written right before `/` or `*` would start a comment.
inline bool starts_comment(char prev, char next) {
  return prev == '/' && (next == '/' || next == '*');
}

struct CompactPrinter {
  std::string out;
  bool space = false;   // a separator is due before the next token
  char joint_char = 0;  // the Joint punctuation just written, if any

  void separate(char next_first) {
    if (joint_char != 0 && starts_comment(joint_char, next_first))
      out.push_back(' ');
    else if (space)
      out.push_back(' ');
  }
  void token(const TokenTree& t) {
    if (t.is_punct()) {
      separate(t.punct_char());
      out.push_back(t.punct_char());
      bool joint = t.spacing() == Spacing::Joint;
      joint_char = joint ? t.punct_char() : 0;
      space = !joint;
      return;
    }
    separate(t.text().empty() ? ' ' : t.text().front());
    out += t.text();
    joint_char = 0;
    space = true;
  }
  // Braces hold their contents between spaces, `{ a }`; other groups hug them, `(a)`.
  void open(const TokenTree& g) {
    separate(open_char(g.delimiter()));
    out.push_back(open_char(g.delimiter()));
    joint_char = 0;
    space = g.delimiter() == Delimiter::Brace;
  }
  void close(const TokenTree& g) {
    if (g.delimiter() == Delimiter::Brace && out.back() != '{') out.push_back(' ');
    out.push_back(close_char(g.delimiter()));
    joint_char = 0;
    space = true;
  }
};

// Text that begins with `#!` not followed by `[` reads back as a shebang line and is lost: a
// leading space keeps it tokens.
void keep_off_shebang(std::string& out) {
  if (out.size() < 2 || out[0] != '#' || out[1] != '!') return;
  size_t i = 2;
  while (i < out.size() && (out[i] == ' ' || out[i] == '\t')) ++i;
  if (i == out.size() || out[i] != '[') out.insert(out.begin(), ' ');
}

}  // namespace printer_detail

std::string print(const TokenStream& stream) {
  printer_detail::CompactPrinter p;
  p.out.reserve(stream.size() * 4);
  printer_detail::walk(stream, p);
  printer_detail::keep_off_shebang(p.out);
  return vantor::move(p.out);
}

namespace printer_detail {

bool is_keyword_before_group(std::string_view w) {
  static constexpr std::string_view words[] = {
      "if",   "while", "match", "in",     "return", "let",    "mut",  "as",    "else",   "for",
      "move", "break", "loop",  "unsafe", "async",  "impl",   "dyn",  "where", "static", "const",
      "type", "ref",   "yield", "fn",     "await",  "struct", "enum", "trait", "union"};
  for (std::string_view k : words) {
    if (w == k) return true;
  }
  return false;
}

// Readable layout, close to what a Rust formatter writes: braces open blocks on new lines,
// `;` ends a line, attributes stand on their own line, paths and calls are written tight.
struct ReadablePrinter {
  enum Prev : uint8_t { LineStart, Open, Word, Keyword, Literal, Punct, Close };
  struct Context {
    Delimiter delimiter;
    bool attribute;  // the bracket group of `#[...]` / `#![...]`
  };

  std::string out;
  int indent = 0;
  Prev prev = LineStart;
  char prev_char = 0;        // the punctuation or closing delimiter just written
  bool prev_joint = false;   // that punctuation was Joint
  bool prev_unary = false;   // that punctuation is a prefix operator: nothing after it
  bool prev_path = false;    // the last two characters were a `::`
  bool newline_due = false;  // a line break is due before the next token
  bool after_brace = false;  // the line break is due after a `}`
  int pound = 0;             // 1 after `#`, 2 after `#!` at the start of an attribute
  int generics = 0;          // open generic argument lists `<`
  Vec<Context> contexts;

  bool block_context() const {
    return contexts.empty() || contexts.back().delimiter == Delimiter::Brace;
  }

  void newline() {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty()) out.push_back('\n');
    out.append(static_cast<size_t>(indent) * 4, ' ');
    prev = LineStart;
    newline_due = after_brace = false;
  }

  // Writes the separator before a token; `tight` asks for no space where that is safe.
  void separate(bool tight, bool is_punct, char first, bool stays_on_line) {
    if (newline_due && !(after_brace && stays_on_line)) {
      newline();
      return;
    }
    newline_due = after_brace = false;
    if (prev == LineStart || prev == Open) {
      return;
    }
    if (prev == Punct && prev_joint) {
      if (starts_comment(prev_char, first)) out.push_back(' ');
      return;
    }
    // Never glue two punctuation characters that were apart, nor two words or literals.
    // A quote never joins what stands before it, so `&'a` may be written tight.
    if (prev == Punct && is_punct && !(first == '\'' && tight)) {
      out.push_back(' ');
      return;
    }
    if (prev == Punct && prev_unary) return;
    if (!tight) out.push_back(' ');
  }

  void token(const TokenTree& t) {
    if (t.is_punct()) return punct(t);
    std::string_view text = t.text();
    bool keyword = t.is_ident() && is_keyword_before_group(text);
    bool tight = (prev == Punct && (prev_char == '.' || prev_path || prev_char == '\'' ||
                                    (prev_char == '<' && generics > 0) || prev_char == '#')) ||
                 (prev == Punct && prev_char == '&' && prev_unary);
    if (prev == Word || prev == Keyword || prev == Literal) tight = false;
    separate(tight, false, text.empty() ? ' ' : text.front(), t.is_ident() && text == "else");
    out += text;
    item_name = prev == Keyword && t.is_ident() && is_item_keyword(last_keyword);
    if (keyword) last_keyword = text;
    prev = t.is_literal() ? Literal : keyword ? Keyword : Word;
    prev_path = false;
    pound = 0;
  }

  void punct(const TokenTree& t) {
    char c = t.punct_char();
    bool joint = t.spacing() == Spacing::Joint;
    bool second_of_path = c == ':' && prev == Punct && prev_char == ':' && prev_joint;
    bool first_of_path = c == ':' && joint;
    bool generic_open =
        c == '<' && (prev_path || (prev == Word && (item_name || is_upper_word())) ||
                     (prev == Keyword && last_keyword == "impl"));
    bool generic_close = c == '>' && generics > 0 && !(prev == Punct && prev_char == '-');
    bool tight = false;
    if (c == ',' || c == ';' || c == '?' || c == '.' ||
        (c == ':' && !first_of_path && !second_of_path))
      tight = prev != Literal || c != '.';
    if (first_of_path && (prev == Word || prev == Close || (prev == Punct && generic_close_last)))
      tight = true;
    if (c == '!' && prev == Word) tight = true;
    if (generic_open || generic_close) tight = true;
    if (c == '\'' && prev == Punct && (prev_char == '&' || prev_char == '<')) tight = true;
    bool closure_close = c == '|' && closure_params;
    if (closure_close) tight = true;
    bool stays = c == ',' || c == ';' || c == '.' || c == '?';
    separate(tight, true, c, stays);
    out.push_back(c);
    prev_unary = false;
    if ((c == '&' || c == '-' || c == '*' || c == '!') && !joint) {
      prev_unary = prev == LineStart || prev == Open || prev == Keyword ||
                   (prev == Punct && !generic_close_last && prev_char != ')');
    }
    if (c == '.' || (c == ':' && !joint && second_of_path)) prev_unary = true;
    // `|x| body`: the parameter list of a closure is written tight.
    if (closure_close) {
      closure_params = false;
    } else if (c == '|' && !joint &&
               (prev == LineStart || prev == Open || prev == Keyword ||
                (prev == Punct && prev_char != ')' && !generic_close_last))) {
      closure_params = true;
      prev_unary = true;
    }
    prev = Punct;
    prev_char = c;
    prev_joint = joint;
    prev_path = second_of_path;
    generic_close_last = generic_close;
    if (generic_open) {
      ++generics;
      prev_unary = true;
    }
    if (generic_close) --generics;
    pound = c == '#' ? 1 : (c == '!' && pound == 1) ? 2 : 0;
    // A line break after a Joint punctuation would make it Alone: only Alone ones end a line.
    if (c == ';' && !joint && block_context()) newline_due = true;
    if (c == ',' && !joint && !contexts.empty() && contexts.back().delimiter == Delimiter::Brace)
      newline_due = true;
  }

  bool is_upper_word() const {
    size_t i = out.size();
    while (i > 0 && (std::isalnum(static_cast<unsigned char>(out[i - 1])) || out[i - 1] == '_'))
      --i;
    return i < out.size() && out[i] >= 'A' && out[i] <= 'Z';
  }

  void open(const TokenTree& g) {
    Delimiter d = g.delimiter();
    bool attribute = d == Delimiter::Bracket && pound != 0;
    bool tight =
        attribute || (d != Delimiter::Brace &&
                      (prev == Word || prev == Close ||
                       (prev == Punct && (prev_char == '!' || generic_close_last || prev_unary))));
    if (prev == Keyword && d != Delimiter::Brace) tight = false;
    separate(tight, false, open_char(d), false);
    out.push_back(open_char(d));
    contexts.push_back(Context{d, attribute});
    prev = Open;
    pound = 0;
    if (d == Delimiter::Brace) {
      ++indent;
      if (!g.stream().empty()) newline_due = true;
    }
  }

  void close(const TokenTree& g) {
    Delimiter d = g.delimiter();
    bool attribute = contexts.back().attribute;
    contexts.pop_back();
    if (d == Delimiter::Brace) {
      --indent;
      if (prev != Open) newline();
      newline_due = false;
    }
    out.push_back(close_char(d));
    prev = Close;
    prev_char = close_char(d);
    prev_joint = false;
    prev_path = false;
    generic_close_last = false;
    if (d == Delimiter::Brace && block_context()) {
      newline_due = true;
      after_brace = true;
    }
    if (attribute && block_context()) newline_due = true;
  }

  bool generic_close_last = false;
  bool closure_params = false;  // inside `|...|` of a closure
  bool item_name = false;       // the word just written names an item: `fn f`, `struct S`
  std::string_view last_keyword;

  static bool is_item_keyword(std::string_view k) {
    return k == "fn" || k == "struct" || k == "enum" || k == "trait" || k == "type" || k == "union";
  }
};

}  // namespace printer_detail

std::string format(const TokenStream& stream) {
  printer_detail::ReadablePrinter p;
  p.out.reserve(stream.size() * 6);
  p.contexts.reserve(16);
  printer_detail::walk(stream, p);
  while (!p.out.empty() && p.out.back() == ' ') p.out.pop_back();
  p.out.push_back('\n');
  printer_detail::keep_off_shebang(p.out);
  return vantor::move(p.out);
}

}  // namespace vantor
