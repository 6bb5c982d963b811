#include "syntax/quote.h"

#include <string>

#include "tokens/lexer.h"

namespace vantor::syntax {

namespace quote_detail {

struct Expander {
  Span span;
  std::initializer_list<Hole> holes;
  std::string_view text;

  [[noreturn]] void fail(const std::string& why) const {
    throw InternalError{"quote: " + why + " in template `" + std::string(text) + "`"};
  }

  const Hole& find(const TokenTree& name) const {
    for (const Hole& h : holes) {
      if (name.text() == h.name) return h;
    }
    fail("unknown hole `$" + std::string(name.text()) + "`");
  }

  static bool has_hole(const TokenStream& stream) {
    for (const TokenTree& t : stream) {
      if (t.is_punct('$')) return true;
      if (t.is_group() && has_hole(t.stream())) return true;
    }
    return false;
  }

  // The length shared by the list holes inside a repetition body.
  void list_length(const TokenStream& body, size_t& length, bool& found) const {
    for (size_t i = 0; i < body.size(); ++i) {
      const TokenTree& t = body[i];
      if (t.is_punct('$') && i + 1 < body.size() && body[i + 1].is_ident()) {
        const Hole& h = find(body[i + 1]);
        if (h.is_list) {
          if (found && h.items.size() != length)
            fail("lists of different lengths repeated together");
          length = h.items.size();
          found = true;
        }
      } else if (t.is_group()) {
        list_length(t.stream(), length, found);
      }
    }
  }

  // Expands `in` into `out`; `item` is the repetition index, or -1 outside repetitions.
  void expand(const TokenStream& in, TokenStream& out, long item) const {
    for (size_t i = 0; i < in.size(); ++i) {
      const TokenTree& t = in[i];
      if (t.is_punct('$')) {
        i = expand_hole(in, i, out, item);
        continue;
      }
      if (t.is_group()) {
        if (!has_hole(t.stream())) {
          out.push(t);
          continue;
        }
        TokenStream inner;
        inner.reserve(t.stream().size() + 4);
        expand(t.stream(), inner, item);
        out.push(TokenTree::group(t.delimiter(), std::move(inner), span));
        continue;
      }
      out.push(t);
      if (t.is_punct() && t.spacing() == Spacing::Joint && i + 1 < in.size() &&
          in[i + 1].is_punct('$')) {
        out[out.size() - 1].set_spacing(Spacing::Alone);
      }
    }
  }

  // `$name` or `$( ... ) sep *` at `in[i]`; returns the index of its last tree.
  size_t expand_hole(const TokenStream& in, size_t i, TokenStream& out, long item) const {
    if (i + 1 >= in.size()) fail("`$` at the end");
    const TokenTree& next = in[i + 1];
    if (next.is_ident()) {
      const Hole& h = find(next);
      if (!h.is_list) {
        out.append(h.value);
      } else if (item < 0) {
        fail("list hole `$" + std::string(h.name) + "` outside a repetition");
      } else {
        out.append(h.items[static_cast<size_t>(item)]);
      }
      return i + 1;
    }
    if (!next.is_group(Delimiter::Parenthesis)) fail("`$` not followed by a name or `(`");
    size_t last = i + 2;
    const TokenTree* separator = nullptr;
    if (last < in.size() && in[last].is_punct() && !in[last].is_punct('*')) {
      separator = &in[last];
      ++last;
    }
    if (last >= in.size() || !in[last].is_punct('*')) fail("repetition without `*`");
    size_t length = 0;
    bool found = false;
    list_length(next.stream(), length, found);
    if (!found) fail("repetition over no list hole");
    for (size_t k = 0; k < length; ++k) {
      if (k > 0 && separator != nullptr) {
        out.push(TokenTree::punct(separator->punct_char(), Spacing::Alone, span));
      }
      expand(next.stream(), out, static_cast<long>(k));
    }
    return last;
  }
};

// Fills holes while the template is lexed; repetition bodies go through the `Expander`.
struct Filler final : TemplateFiller {
  const Expander& expander;
  explicit Filler(const Expander& e) : expander(e) {}

  void fill(std::string_view name, std::vector<TokenTree>& out) const override {
    const Hole* h = nullptr;
    for (const Hole& candidate : expander.holes) {
      if (candidate.name == name) h = &candidate;
    }
    if (h == nullptr) expander.fail("unknown hole `$" + std::string(name) + "`");
    if (h->is_list) expander.fail("list hole `$" + std::string(name) + "` outside a repetition");
    out.insert(out.end(), h->value.begin(), h->value.end());
  }

  void repeat(const TokenStream& body, char separator, std::vector<TokenTree>& out) const override {
    size_t length = 0;
    bool found = false;
    expander.list_length(body, length, found);
    if (!found) expander.fail("repetition over no list hole");
    TokenStream expanded;
    for (size_t k = 0; k < length; ++k) {
      if (k > 0 && separator != 0) {
        expanded.push(TokenTree::punct(separator, Spacing::Alone, expander.span));
      }
      expander.expand(body, expanded, static_cast<long>(k));
    }
    out.insert(out.end(), std::make_move_iterator(expanded.begin()),
               std::make_move_iterator(expanded.end()));
  }
};

}  // namespace quote_detail

TokenStream quote(Span span, std::string_view text, std::initializer_list<Hole> holes) {
  quote_detail::Expander expander{span, holes, text};
  quote_detail::Filler filler(expander);
  Result<TokenStream> lexed = lex_template(text, span, filler);
  if (!lexed.ok()) expander.fail(lexed.error().text());
  return std::move(*lexed);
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
  h.value.push(std::move(value));
  return h;
}

Hole hole_list(std::string_view name, std::vector<TokenStream> items) {
  Hole h;
  h.name = name;
  h.is_list = true;
  h.items = std::move(items);
  return h;
}

Hole hole_ident(std::string_view name, std::string_view text, Span span) {
  return hole(name, TokenTree::ident(text, span));
}

Hole hole_usize(std::string_view name, uint64_t value, Span span) {
  return hole(name, TokenTree::literal(std::to_string(value) + "usize", span));
}

Hole hole_bool(std::string_view name, bool value, Span span) {
  return hole(name, TokenTree::ident(value ? "true" : "false", span));
}

}  // namespace vantor::syntax
