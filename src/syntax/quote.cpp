#include "syntax/quote.h"

#include "adt/text.h"
#include "diagnostics/error.h"

namespace vantor::syntax {

namespace quote_detail {

// Builds the tokens of read template steps. The first fault (a hole that is not given, lists
// of different lengths) is kept in `fault` and ends the building.
struct Builder {
  Span span;
  StrView text;
  const QuoteStep* steps;
  std::initializer_list<Hole> holes;
  mutable Text fault;

  // Keeps the first fault (see the end of this namespace).
  void fail(const char* why, StrView what = {}) const;

  StrView slice(const QuoteStep& s) const { return text.substr(s.at, s.len); }

  // The hole named `name`, or null (a fault) when there is none.
  const Hole* find(StrView name) const {
    const Hole* h = holes.begin();
    for (size_t i = 0; i < holes.size(); ++i) {
      if (h[i].name == name) return &h[i];
    }
    fail("unknown hole $", name);
    return nullptr;
  }

  // Builds steps `[i, end)` onto `out`; `item` is the repetition index, or -1 outside one.
  void build(size_t i, size_t end, TokenStream& out, long item) const {
    while (i < end && fault.empty()) {
      const QuoteStep& s = steps[i];
      switch (s.kind) {
        case QuoteStep::Kind::Ident:
          out.push(TokenTree::ident(slice(s), span));
          ++i;
          break;
        case QuoteStep::Kind::Literal:
          out.push(TokenTree::literal(slice(s), span));
          ++i;
          break;
        case QuoteStep::Kind::Punct:
          out.push(TokenTree::punct(s.ch, s.joint ? Spacing::Joint : Spacing::Alone, span));
          ++i;
          break;
        case QuoteStep::Kind::Open: {
          TokenStream inner;
          inner.reserve(s.end - i - 1);
          build(i + 1, s.end, inner, item);
          const Delimiter d = s.ch == '('   ? Delimiter::Parenthesis
                              : s.ch == '[' ? Delimiter::Bracket
                                            : Delimiter::Brace;
          out.push(TokenTree::group(d, vantor::move(inner), span));
          i = size_t(s.end) + 1;
          break;
        }
        case QuoteStep::Kind::Hole:
          if (const Hole* h = find(slice(s))) fill(*h, out, item);
          ++i;
          break;
        case QuoteStep::Kind::Repeat: {
          const size_t length = list_length(i + 1, s.end);
          for (size_t k = 0; k < length; ++k) {
            if (k > 0 && s.ch != 0) out.push(TokenTree::punct(s.ch, Spacing::Alone, span));
            build(i + 1, s.end, out, static_cast<long>(k));
          }
          i = size_t(s.end) + 1;
          break;
        }
        case QuoteStep::Kind::Close:
        case QuoteStep::Kind::RepeatEnd:
          fail("misplaced closing step");
          return;
      }
    }
  }

  void fill(const Hole& h, TokenStream& out, long item) const {
    switch (h.kind) {
      case Hole::Kind::Stream:
        out.append(h.value);
        break;
      case Hole::Kind::Tree:
        out.push(h.tree);
        break;
      case Hole::Kind::List:
        if (item < 0) return fail("list hole outside a repetition: $", h.name);
        out.append(h.items[static_cast<size_t>(item)]);
        break;
    }
  }

  // The length shared by the list holes in steps `[i, end)`.
  size_t list_length(size_t i, size_t end) const {
    bool found = false;
    size_t length = 0;
    for (; i < end; ++i) {
      if (steps[i].kind != QuoteStep::Kind::Hole) continue;
      const Hole* h = find(slice(steps[i]));
      if (h == nullptr) return 0;
      if (h->kind != Hole::Kind::List) continue;
      if (found && h->items.size() != length) {
        fail("lists of different lengths repeated together");
        return 0;
      }
      length = h->items.size();
      found = true;
    }
    if (!found) fail("repetition over no list hole");
    return length;
  }
};

// A fault is a fault of the core, which quoting never meets in a working build.
void Builder::fail(const char* why, StrView what) const {
  if (!fault.empty()) return;
  fault = "quote: ";
  fault += why;
  fault += what;
  fault += " in template `";
  fault += text;
  fault += '`';
}

// The compiler reports the fault where the macro was called.
TokenStream internal_error_tokens(Span span, const Text& fault) {
  Text message(internal_error_prefix);
  message += fault;
  return MacroError::at(span, vantor::move(message)).render();
}

}  // namespace quote_detail

TokenStream quote_steps(Span span, StrView text, const QuoteStep* steps, size_t count,
                        std::initializer_list<Hole> holes) {
  const quote_detail::Builder builder{span, text, steps, holes, {}};
  TokenStream out;
  out.reserve(count);
  builder.build(0, count, out, -1);
  if (!builder.fault.empty()) return quote_detail::internal_error_tokens(span, builder.fault);
  return out;
}

Hole hole(StrView name, TokenStream value) {
  Hole h;
  h.name = name;
  h.value = vantor::move(value);
  return h;
}

Hole hole(StrView name, TokenTree value) {
  Hole h;
  h.name = name;
  h.kind = Hole::Kind::Tree;
  h.tree = vantor::move(value);
  return h;
}

Hole hole_ident(StrView name, StrView text, Span span) {
  return hole(name, TokenTree::ident(text, span));
}

Hole hole_usize(StrView name, uint64_t value, Span span) {
  Text spelled = to_text(value);
  spelled += "usize";
  return hole(name, TokenTree::literal(spelled, span));
}

Hole hole_bool(StrView name, bool value, Span span) {
  return hole(name, TokenTree::ident(value ? "true" : "false", span));
}

}  // namespace vantor::syntax
