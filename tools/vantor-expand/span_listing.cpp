/*
 * Turns a token tree into text that shows where each token came from. The tree is first flattened
 * depth-first into a list in source order, with group delimiters as ordinary entries. That list is
 * then cut into runs of neighbouring tokens with equal spans, and each run becomes one line led by
 * its span's label.
 */
#include "span_listing.h"

#include <vector>

namespace vantor::expand_tool {
namespace {

struct ListedToken {
  std::string text;
  bool joint = false;  // printed against the next token
  Span span;
};

std::string_view open_text(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return "(";
    case Delimiter::Brace:
      return "{";
    case Delimiter::Bracket:
      return "[";
    case Delimiter::None:
      return "⟦";
  }
  return "";
}

std::string_view close_text(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return ")";
    case Delimiter::Brace:
      return "}";
    case Delimiter::Bracket:
      return "]";
    case Delimiter::None:
      return "⟧";
  }
  return "";
}

void flatten_tokens(const TokenStream& stream, std::vector<ListedToken>& out) {
  for (const TokenTree& tree : stream) {
    switch (tree.kind()) {
      case TreeKind::Group:
        // Both delimiters carry the group's span, so contents with other spans split them onto
        // separate lines, while an empty group prints as `( )` on one.
        out.push_back({std::string(open_text(tree.delimiter())), false, tree.span()});
        flatten_tokens(tree.stream(), out);
        out.push_back({std::string(close_text(tree.delimiter())), false, tree.span()});
        break;
      case TreeKind::Punct:
        out.push_back(
            {std::string(1, tree.punct_char()), tree.spacing() == Spacing::Joint, tree.span()});
        break;
      case TreeKind::Ident:
      case TreeKind::Literal:
        out.push_back({std::string(tree.text()), false, tree.span()});
        break;
    }
  }
}

}  // namespace

std::string describe_span(Span span, const SourceMap& map) {
  // Tested before the lookup, so the call site gets its own label whether or not the map knows it.
  if (span == call_site) return "call-site";
  const SourceRange* range = map.find(span);
  // Appended piece by piece: `"?" + std::to_string(...)` makes g++ 12 at -O3 warn -Wrestrict
  // inside the standard library's operator+.
  std::string text;
  if (range == nullptr) {
    text += '?';
    text += std::to_string(span.handle);
    return text;
  }
  text += std::to_string(range->start.line);
  text += ':';
  text += std::to_string(range->start.column);
  return text;
}

std::string list_spans(const TokenStream& stream, const SourceMap& map) {
  std::vector<ListedToken> tokens;
  flatten_tokens(stream, tokens);
  std::string out;
  size_t i = 0;
  while (i < tokens.size()) {
    std::string label = describe_span(tokens[i].span, map);
    // Pads labels to ten columns so tokens line up: `12:5` gets six spaces. Longer labels still
    // get one.
    out += "// " + label + std::string(label.size() < 10 ? 10 - label.size() : 1, ' ');
    Span span = tokens[i].span;
    bool glued = true;
    // The first pass always matches, since `span` was copied from this token, so the outer loop
    // advances.
    for (; i < tokens.size() && tokens[i].span == span; ++i) {
      if (!glued) out += ' ';
      out += tokens[i].text;
      // A joint `-` before `>` gives `->`; at the end of a run the newline separates them
      // regardless.
      glued = tokens[i].joint;
    }
    out += '\n';
  }
  return out;
}

}  // namespace vantor::expand_tool
