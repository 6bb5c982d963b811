// Lexing with line:column spans, for the tools and tests: each token's span is recorded in a
// SourceMap. The plug-in gets its spans from the host and never builds one.
#include "tokens/lexer.h"

namespace vantor {

Span SourceMap::add(SourceRange range) {
  ranges.push_back(range);
  return Span{static_cast<uint32_t>(ranges.size())};
}

namespace {

// Line and column of source offsets, walked forward from the last one asked for. An offset
// before it walks again from where the last walk began (a closing delimiter, asked for after
// its group's end), else from the start (an error at an earlier token).
struct LineColumns {
  const unsigned char* src;
  size_t n;
  size_t origin;  // past a byte-order mark, which is not part of the text
  SourceMap* map;
  size_t offset;
  uint32_t line = 1;
  uint32_t column = 1;
  size_t walk_offset = offset;
  uint32_t walk_line = 1;
  uint32_t walk_column = 1;

  SourcePosition position(size_t to) {
    to = to < n ? to : n;  // an error may end just past the text
    if (to < offset) {
      const bool from_walk = to >= walk_offset;
      offset = from_walk ? walk_offset : origin;
      line = from_walk ? walk_line : 1;
      column = from_walk ? walk_column : 1;
    }
    walk_offset = offset;
    walk_line = line;
    walk_column = column;
    for (; offset < to; ++offset) {
      unsigned char c = src[offset];
      if (c == '\n') {
        ++line;
        column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++column;
      }
    }
    return SourcePosition{line, column};
  }

  static Span span_of(void* context, size_t begin, size_t end, Span open) {
    auto& self = *static_cast<LineColumns*>(context);
    // A group's whole span starts where its opening delimiter's does, recorded already.
    const SourceRange* opened = self.map->find(open);
    SourcePosition start = opened != nullptr ? opened->start : self.position(begin);
    return self.map->add(SourceRange{start, self.position(end)});
  }
};

}  // namespace

LexOutcome lex_tokens(StrView source, SourceMap& map) {
  const auto* src = reinterpret_cast<const unsigned char*>(source.data());
  const size_t n = source.size();
  const bool bom = n >= 3 && src[0] == 0xEF && src[1] == 0xBB && src[2] == 0xBF;
  LineColumns lines{src, n, bom ? size_t{3} : 0, &map, bom ? size_t{3} : 0};
  return lex_tokens(source, call_site, SpanSource{&LineColumns::span_of, &lines});
}

}  // namespace vantor
