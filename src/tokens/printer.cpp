// The printer: token trees back to source text, walking nested groups with an explicit stack.
//
// Both forms lex back to the same trees. Two punctuation characters are only written side by
// side when the first was Joint, and a space always separates words and literals, so no two
// tokens can merge into one (`> =` stays apart from `>=`, `r "x"` from `r"x"`).
#include "tokens/printer.h"

#include <string_view>
#include <vector>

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
  std::vector<Level> stack;
  stack.reserve(16);
  stack.push_back(Level{&stream, 0, Delimiter::None});
  const TokenTree* group_of_level = nullptr;
  std::vector<const TokenTree*> groups;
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

}  // namespace printer_detail

std::string print(const TokenStream& stream) {
  printer_detail::CompactPrinter p;
  p.out.reserve(stream.size() * 4);
  printer_detail::walk(stream, p);
  return std::move(p.out);
}

std::string format(const TokenStream& stream) {
  // First version: the compact form. Replaced by the readable layout below.
  return print(stream);
}

}  // namespace vantor
