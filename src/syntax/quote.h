// The quasi-quoting builder: token streams from Rust source templates with holes.
//
//   constexpr auto let_item = quote_template("let $name = $value ; $( $items ),*");
//   TokenStream out = quote(span, let_item, {hole_ident("name", "body", span),
//                                            hole("value", expr), hole_list("items", items)});
//
// Every token and group of the template carries `span`. `$name` is replaced by the value of the
// hole `name`, which keeps its own spans; `$( ... ) sep *` repeats its contents once per item
// of the list holes inside it (all of the same length), with the single punctuation `sep`
// (optional) between repetitions. Holes work inside groups of the template.
//
// A template is read by a small speller, not by the lexer: it holds identifiers and keywords,
// numbers and plain string literals (both become literals), `(`, `[`, `{` and their closers,
// punctuation, lifetimes written `' a`, and holes, separated by spaces where they would
// otherwise run together. A punctuation character directly followed by another one is Joint
// (`::` and `>>` give Joint-then-Alone pairs), every other punctuation is Alone, so a template
// written with spaces between punctuation except inside `::` and `>>` gives exactly the spacing
// of generated code; `'` is always Joint. A punctuation written right before a hole is Alone
// (`&$x` gives `&` Alone).
//
// `quote_template` reads a template while the core is compiled, so a malformed one does not
// compile and an expansion only walks the steps read. `quote` also takes a template as text,
// read when called. A fault found while quoting (an unknown hole, lists of different lengths,
// bad text given at run time) is a fault of the core: the quotation gives that fault as a
// compile error at its span instead of its tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "adt/text.h"
#include "adt/vec.h"
#include "tokens/tokens.h"

namespace vantor::syntax {

struct Hole {
  enum class Kind : uint8_t { Stream, Tree, List };
  StrView name;
  Kind kind = Kind::Stream;
  TokenStream value;       // Stream
  TokenTree tree;          // Tree
  Vec<TokenStream> items;  // List
};

// One step of a read template. Words, literals and hole names are slices `[at, at + len)` of
// the template's text; `Open` and `Repeat` name the index of their closing step in `end`. The
// fields have no defaults: a template's steps are then zeroed as a whole, which the compiler's
// evaluator does far more cheaply than member by member, and the reader sets every field.
struct QuoteStep {
  enum class Kind : uint8_t { Ident, Literal, Punct, Open, Close, Hole, Repeat, RepeatEnd };
  Kind kind;
  char ch;     // Punct: the character; Open: the delimiter; Repeat: separator or 0
  bool joint;  // Punct
  uint16_t at, len;
  uint16_t end;  // Open, Repeat
};

// The outcome of reading a template into steps: the step count, or the first fault.
struct TemplateReading {
  size_t count = 0;
  const char* fault = nullptr;
  size_t fault_at = 0;
};

namespace quote_detail {

enum class CharKind : uint8_t { Other, Space, Word, Digit, Punct, Open, Close, Quote, Hole };

// The compiler runs the template reader below over every character of every template while it
// compiles the core, and its evaluator pays for each step and each comparison: so each
// character is read through a plain pointer and classified by one look-up in this string,
// which holds the digit of every ASCII character's kind, in the order of their codes.
inline constexpr char char_kind_digits[] =
    "00000000001000000000000000000000"   // control characters; `\n` (10) is a space
    "14748444564444443333333333444444"   // ` ` to `?`
    "42222222222222222222222222250642"   // `@` to `_`
    "02222222222222222222222222254640";  // `` ` `` to DEL

constexpr CharKind char_kind(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 128 ? static_cast<CharKind>(char_kind_digits[code] - '0') : CharKind::Other;
}

constexpr bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9');
}

constexpr size_t word_end(const char* text, size_t n, size_t i) {
  while (i < n && is_word_char(text[i])) ++i;
  return i;
}

// The deepest nesting of groups and repetitions a template may have.
inline constexpr size_t max_template_depth = 32;

}  // namespace quote_detail

// Reads `text` into `steps`, which has room for `text.size()` steps (every step takes at least
// one character). Works while compiling and at run time.
constexpr TemplateReading read_template(StrView text, QuoteStep* steps) {
  using quote_detail::char_kind;
  using quote_detail::CharKind;
  TemplateReading r;
  if (text.size() > UINT16_MAX) return {0, "template too long", 0};
  const char* const chars = text.data();
  const size_t n = text.size();
  size_t open[quote_detail::max_template_depth]{};  // step indices of the open groups
  size_t depth = 0;
  auto fail = [&](const char* why, size_t at) {
    r.fault = why;
    r.fault_at = at;
    return r;
  };
  auto add = [&](QuoteStep::Kind kind, size_t at, size_t len) -> QuoteStep& {
    QuoteStep& s = steps[r.count++];
    s = QuoteStep{kind, 0, false, static_cast<uint16_t>(at), static_cast<uint16_t>(len), 0};
    return s;
  };
  size_t i = 0;
  while (i < n) {
    const char c = chars[i];
    const CharKind kind = char_kind(c);
    switch (kind) {
      case CharKind::Space:
        ++i;
        break;
      case CharKind::Word:
      case CharKind::Digit: {
        const size_t e = quote_detail::word_end(chars, n, i + 1);
        add(kind == CharKind::Digit ? QuoteStep::Kind::Literal : QuoteStep::Kind::Ident, i, e - i);
        i = e;
        break;
      }
      case CharKind::Punct: {
        QuoteStep& s = add(QuoteStep::Kind::Punct, i, 1);
        s.ch = c;
        s.joint = c == '\'' || (i + 1 < n && char_kind(chars[i + 1]) == CharKind::Punct);
        ++i;
        break;
      }
      case CharKind::Quote: {
        size_t e = i + 1;
        while (e < n && chars[e] != '"') e += chars[e] == '\\' ? 2 : 1;
        if (e >= n) return fail("unterminated string", i);
        add(QuoteStep::Kind::Literal, i, e + 1 - i);
        i = e + 1;
        break;
      }
      case CharKind::Open:
        if (depth == quote_detail::max_template_depth) return fail("nested too deeply", i);
        open[depth++] = r.count;
        add(QuoteStep::Kind::Open, i, 1).ch = c;
        ++i;
        break;
      case CharKind::Close: {
        const char opener = c == ')' ? '(' : c == ']' ? '[' : '{';
        if (depth == 0) return fail("unbalanced delimiters", i);
        QuoteStep& group = steps[open[depth - 1]];
        if (group.kind == QuoteStep::Kind::Repeat) {
          if (c != ')') return fail("unbalanced delimiters", i);
          --depth;
          group.end = static_cast<uint16_t>(r.count);
          add(QuoteStep::Kind::RepeatEnd, i, 1);
          size_t next = i + 1;
          if (next < n && chars[next] != '*' && char_kind(chars[next]) == CharKind::Punct)
            group.ch = chars[next++];
          if (next >= n || chars[next] != '*') return fail("repetition without `*`", i);
          i = next + 1;
          break;
        }
        if (group.ch != opener) return fail("unbalanced delimiters", i);
        --depth;
        group.end = static_cast<uint16_t>(r.count);
        add(QuoteStep::Kind::Close, i, 1);
        ++i;
        break;
      }
      case CharKind::Hole:
        if (i + 1 < n && quote_detail::is_word_char(chars[i + 1])) {
          const size_t e = quote_detail::word_end(chars, n, i + 1);
          add(QuoteStep::Kind::Hole, i + 1, e - i - 1);
          i = e;
        } else if (i + 1 < n && chars[i + 1] == '(') {
          if (depth == quote_detail::max_template_depth) return fail("nested too deeply", i);
          open[depth++] = r.count;
          add(QuoteStep::Kind::Repeat, i, 2);
          i += 2;
        } else {
          return fail("`$` not followed by a name or `(`", i);
        }
        break;
      case CharKind::Other:
        return fail("unexpected character", i);
    }
  }
  if (depth != 0) return fail("unclosed delimiter", text.size());
  return r;
}

// A template read while compiling: `N` is the size of the string literal.
template <size_t N>
struct QuoteTemplate {
  StrView text;
  size_t count = 0;
  QuoteStep steps[N]{};
};

// Never defined: called only while compiling a malformed template, where it stops the compile.
void malformed_template();

template <size_t N>
consteval QuoteTemplate<N> quote_template(const char (&text)[N]) {
  QuoteTemplate<N> t;
  t.text = StrView(text, N - 1);
  const TemplateReading r = read_template(t.text, t.steps);
  if (r.fault != nullptr) malformed_template();  // not a constant: the template does not compile
  t.count = r.count;
  return t;
}

TokenStream quote_steps(Span span, StrView text, const QuoteStep* steps, size_t count,
                        std::initializer_list<Hole> holes);

// Inlined, so that no template length compiles a function of its own.
template <size_t N>
VANTOR_INLINE TokenStream quote(Span span, const QuoteTemplate<N>& t,
                                std::initializer_list<Hole> holes) {
  return quote_steps(span, t.text, t.steps, t.count, holes);
}

namespace quote_detail {
// What a faulty quotation gives instead of its tokens: the fault as a compile error at `span`.
TokenStream internal_error_tokens(Span span, const Text& fault);
}  // namespace quote_detail

Hole hole(StrView name, TokenStream value);
Hole hole(StrView name, TokenTree value);
// Anything with `void to_tokens(TokenStream&) const`.
template <class Element>
requires requires(const Element& e, TokenStream& out) { e.to_tokens(out); }
Hole hole(StrView name, const Element& element) {
  Hole h;
  h.name = name;
  element.to_tokens(h.value);
  return h;
}

template <class Element>
requires requires(const Element& e, TokenStream& out) { e.to_tokens(out); }
Hole hole_list(StrView name, const Vec<Element>& elements) {
  Hole h;
  h.name = name;
  h.kind = Hole::Kind::List;
  h.items.resize(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) elements[i].to_tokens(h.items[i]);
  return h;
}

// An identifier `text` at `span`.
Hole hole_ident(StrView name, StrView text, Span span);
// `value` as a `usize`-suffixed integer literal at `span`: 4 gives `4usize`.
Hole hole_usize(StrView name, uint64_t value, Span span);
// The identifier `true` or `false` at `span`.
Hole hole_bool(StrView name, bool value, Span span);

}  // namespace vantor::syntax
