#include "entry/expand.h"

#include <string>
#include <string_view>
#include <utility>

#include "tokens/lexer.h"

namespace vantor::entry {
namespace expand_detail {

// Fixed tokens of the generated code, written as source text; every token carries `span`.
// Spaces separate the punctuation characters, except within `::` and `>>`, so that the
// lexer's spacing is the spacing of the generated code.
TokenStream fixed(std::string_view text, Span span) {
  auto tokens = lex(text, span);
  if (!tokens) throw InternalError{"template does not lex: " + std::string(text)};
  return std::move(*tokens);
}

TokenTree parens(TokenStream inside, Span span) {
  return TokenTree::group(Delimiter::Parenthesis, std::move(inside), span);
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

TokenStream builder_chain(const FinalConfig& config, const TokenStream& runtime_path,
                          Span tail_first) {
  TokenStream chain = runtime_path;
  chain.append(fixed(config.flavor == RuntimeFlavor::CurrentThread
                         ? ":: runtime :: Builder :: new_current_thread ()"
                         : ":: runtime :: Builder :: new_multi_thread ()",
                     tail_first));
  if (config.worker_threads) {
    chain.append(fixed(". worker_threads", tail_first));
    chain.push(
        parens(one(TokenTree::literal(std::to_string(*config.worker_threads) + "usize", call_site)),
               tail_first));
  }
  if (config.start_paused) {
    chain.append(fixed(". start_paused", tail_first));
    chain.push(parens(one(TokenTree::ident(*config.start_paused ? "true" : "false", call_site)),
                      tail_first));
  }
  if (config.unhandled_panic) {
    chain.append(fixed(". unhandled_panic", tail_first));
    chain.push(
        parens(unhandled_panic_into_tokens(*config.unhandled_panic, runtime_path), tail_first));
  }
  return chain;
}

TokenStream runner_block(TokenStream chain, Span tail_last) {
  TokenStream block = fixed(
      "# [ allow ( clippy :: expect_used , clippy :: diverging_sub_expression ) ]", tail_last);
  TokenStream inside = one(TokenTree::ident("return", tail_last));
  inside.append(std::move(chain));
  inside.append(
      fixed(". enable_all ( ) . build ( ) . expect ( \"Failed building the Runtime\" ) "
            ". block_on",
            tail_last));
  inside.push(parens(one(TokenTree::ident("body", call_site)), tail_last));
  inside.push(TokenTree::punct(';', Spacing::Alone, tail_last));
  block.push(TokenTree::group(Delimiter::Brace, std::move(inside), tail_last));
  return block;
}

TokenStream body_tokens(const ItemFn& input, bool is_test, const TokenStream& runtime_path) {
  TokenStream out = fixed("let body = async", call_site);
  input.body().to_tokens(out);
  out.push(TokenTree::punct(';', Spacing::Alone, call_site));
  if (!is_test) return out;
  out.append(runtime_path);
  out.append(
      fixed(":: pin ! ( body ) ; let body : :: core :: pin :: Pin < & mut dyn :: core :: "
            "future :: Future < Output =",
            call_site));
  if (!input.signature.arrow.empty()) {
    input.signature.output.to_tokens(out);
  } else {
    out.push(parens(TokenStream{}, call_site));
  }
  out.append(fixed(">> = body ;", call_site));
  return out;
}

}  // namespace expand_detail

TokenStream unhandled_panic_into_tokens(UnhandledPanic value, const TokenStream& runtime_path) {
  TokenStream out = runtime_path;
  out.append(expand_detail::fixed(value == UnhandledPanic::Ignore
                                      ? ":: runtime :: UnhandledPanic :: Ignore"
                                      : ":: runtime :: UnhandledPanic :: ShutdownRuntime",
                                  call_site));
  return out;
}

TokenStream parse_knobs(ItemFn input, bool is_test, FinalConfig config) {
  namespace d = expand_detail;
  input.signature.asyncness.clear();
  const d::TailSpans tail = d::tail_spans(input);
  const TokenStream runtime_path = d::runtime_path_of(config, tail.first);
  TokenStream added_attribute =
      is_test ? d::fixed("# [ :: core :: prelude :: v1 :: test ]", call_site) : TokenStream{};
  TokenStream runner =
      d::runner_block(d::builder_chain(config, runtime_path, tail.first), tail.last);
  TokenStream body = d::body_tokens(input, is_test, runtime_path);
  return std::move(input).into_tokens(std::move(added_attribute), std::move(body),
                                      std::move(runner));
}

}  // namespace vantor::entry
