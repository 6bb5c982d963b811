#include "entry/expand.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::entry {
namespace expand_detail {

bool is_word_char(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_punct_char(char c) {
  return c != ' ' && c != '"' && c != '$' && c != '(' && c != ')' && c != '[' && c != ']' &&
         c != '{' && c != '}' && !is_word_char(c);
}

Delimiter delimiter_of(char open) {
  return open == '(' ? Delimiter::Parenthesis : open == '[' ? Delimiter::Bracket : Delimiter::Brace;
}

// Builds generated code from a template written as Rust source text: identifiers, plain
// string literals, delimiters and punctuation, separated by spaces. A punctuation character
// directly followed by another is joint to it (`::`, `>>`); every other is alone. Each `$`
// takes the next of `holes`, moved in with its own spans; every other token and group
// carries `span`. Templates are fixed text of this file, so a malformed one is a fault of
// the core.
TokenStream build_template(std::string_view text, Span span,
                           std::initializer_list<TokenStream*> holes = {}) {
  struct Frame {
    TokenStream stream;
    Delimiter delimiter;
  };
  std::vector<Frame> frames;
  frames.reserve(4);
  frames.push_back({TokenStream{}, Delimiter::None});
  frames.back().stream.reserve(text.size() / 3);
  const TokenStream* const* next_hole = holes.begin();
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    TokenStream& out = frames.back().stream;
    if (c == ' ') {
      ++i;
    } else if (is_word_char(c)) {
      size_t end = i;
      while (end < text.size() && is_word_char(text[end])) ++end;
      out.push(TokenTree::ident(text.substr(i, end - i), span));
      i = end;
    } else if (c == '"') {
      const size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) throw InternalError{"unterminated template string"};
      out.push(TokenTree::literal(text.substr(i, close + 1 - i), span));
      i = close + 1;
    } else if (c == '$') {
      if (next_hole == holes.end()) throw InternalError{"template has more holes than values"};
      out.append(std::move(*const_cast<TokenStream*>(*next_hole++)));
      ++i;
    } else if (c == '(' || c == '[' || c == '{') {
      frames.push_back({TokenStream{}, delimiter_of(c)});
      frames.back().stream.reserve(8);
      ++i;
    } else if (c == ')' || c == ']' || c == '}') {
      if (frames.size() < 2) throw InternalError{"unbalanced template"};
      Frame inner = std::move(frames.back());
      frames.pop_back();
      frames.back().stream.push(TokenTree::group(inner.delimiter, std::move(inner.stream), span));
      ++i;
    } else {
      const bool joint = i + 1 < text.size() && is_punct_char(text[i + 1]);
      out.push(TokenTree::punct(c, joint ? Spacing::Joint : Spacing::Alone, span));
      ++i;
    }
  }
  if (frames.size() != 1 || next_hole != holes.end()) throw InternalError{"malformed template"};
  return std::move(frames.back().stream);
}

TokenStream one(TokenTree tree) {
  TokenStream out;
  out.push(std::move(tree));
  return out;
}

struct TailSpans {
  Span first = call_site;
  Span last = call_site;
};

// The spans of the first tree and of the last tree after it in the body's last chunk.
TailSpans tail_spans(const ItemFn& input) {
  if (input.statements.empty()) return {};
  std::span<const TokenTree> chunk = input.statement(input.statements.size() - 1);
  TailSpans spans;
  spans.first = chunk.front().span();
  spans.last = chunk.size() > 1 ? chunk.back().span() : spans.first;
  return spans;
}

TokenStream runtime_path_of(const FinalConfig& config, Span tail_first) {
  if (config.crate_name) return config.crate_name->tokens;
  return one(TokenTree::ident("vantor", tail_first));
}

// `runtime_path :: runtime :: Builder :: new_..._thread ( )` and the option calls that are set.
TokenStream builder_chain(const FinalConfig& config, const TokenStream& runtime_path,
                          Span tail_first) {
  TokenStream chain = runtime_path;
  chain.append(build_template(config.flavor == RuntimeFlavor::CurrentThread
                                  ? ":: runtime :: Builder :: new_current_thread ( )"
                                  : ":: runtime :: Builder :: new_multi_thread ( )",
                              tail_first));
  if (config.worker_threads) {
    TokenStream count =
        one(TokenTree::literal(std::to_string(*config.worker_threads) + "usize", call_site));
    chain.append(build_template(". worker_threads ( $ )", tail_first, {&count}));
  }
  if (config.start_paused) {
    TokenStream value = one(TokenTree::ident(*config.start_paused ? "true" : "false", call_site));
    chain.append(build_template(". start_paused ( $ )", tail_first, {&value}));
  }
  if (config.unhandled_panic) {
    TokenStream value = unhandled_panic_into_tokens(*config.unhandled_panic, runtime_path);
    chain.append(build_template(". unhandled_panic ( $ )", tail_first, {&value}));
  }
  return chain;
}

TokenStream runner_block(TokenStream chain, Span tail_last) {
  TokenStream body = one(TokenTree::ident("body", call_site));
  return build_template(
      "# [ allow ( clippy :: expect_used , clippy :: diverging_sub_expression ) ] "
      "{ return $ . enable_all ( ) . build ( ) . expect ( \"Failed building the Runtime\" ) "
      ". block_on ( $ ) ; }",
      tail_last, {&chain, &body});
}

TokenStream body_tokens(const ItemFn& input, bool is_test, TokenStream runtime_path) {
  TokenStream body;
  input.body().to_tokens(body);
  if (!is_test) return build_template("let body = async $ ;", call_site, {&body});
  TokenStream output;
  if (!input.signature.arrow.empty()) {
    input.signature.output.to_tokens(output);
  } else {
    output.push(TokenTree::group(Delimiter::Parenthesis, TokenStream{}, call_site));
  }
  return build_template(
      "let body = async $ ; $ :: pin ! ( body ) ; "
      "let body : :: core :: pin :: Pin < & mut dyn :: core :: future :: Future < Output = $ >> "
      "= body ;",
      call_site, {&body, &runtime_path, &output});
}

}  // namespace expand_detail

TokenStream unhandled_panic_into_tokens(UnhandledPanic value, const TokenStream& runtime_path) {
  TokenStream path = runtime_path;
  return expand_detail::build_template(value == UnhandledPanic::Ignore
                                           ? "$ :: runtime :: UnhandledPanic :: Ignore"
                                           : "$ :: runtime :: UnhandledPanic :: ShutdownRuntime",
                                       call_site, {&path});
}

TokenStream parse_knobs(ItemFn input, bool is_test, FinalConfig config) {
  namespace d = expand_detail;
  input.signature.asyncness.clear();
  const d::TailSpans tail = d::tail_spans(input);
  TokenStream runtime_path = d::runtime_path_of(config, tail.first);
  TokenStream added_attribute =
      is_test ? d::build_template("# [ :: core :: prelude :: v1 :: test ]", call_site)
              : TokenStream{};
  TokenStream runner =
      d::runner_block(d::builder_chain(config, runtime_path, tail.first), tail.last);
  TokenStream body = d::body_tokens(input, is_test, std::move(runtime_path));
  return std::move(input).into_tokens(std::move(added_attribute), std::move(body),
                                      std::move(runner));
}

}  // namespace vantor::entry
