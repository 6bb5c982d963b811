#include "entry/expand.h"

#include "syntax/quote.h"

namespace vantor::entry {
namespace expand_detail {

using syntax::hole;
using syntax::quote;
using syntax::quote_template;

// The fixed code of an expansion, read while the core is compiled, written without most of the
// spaces that the template's speller does not need: it costs the compiler a step a character.
constexpr auto runner = quote_template(
    "#[allow(clippy::expect_used,clippy::diverging_sub_expression)]"
    "{return $chain.enable_all().build()"
    ".expect(\"Failed building the Runtime\").block_on($body);}");
constexpr auto main_body = quote_template("let body=async $body;");
constexpr auto test_body = quote_template(
    "let body=async $body;$path::pin!(body);"
    "let body: ::core::pin::Pin< &mut dyn ::core::future::Future<Output=$output>> =body;");
constexpr auto test_attribute = quote_template("#[::core::prelude::v1::test]");

// `:: name` at `span`.
void push_path_segment(TokenStream& out, StrView name, Span span) {
  out.push_punct(':', Spacing::Joint, span);
  out.push_punct(':', Spacing::Alone, span);
  out.push_ident(name, span);
}

// `path::runtime::type_name::item` at `span`; the runtime's path keeps its own spans.
TokenStream runtime_item(const TokenStream& runtime_path, StrView type_name, StrView item,
                         Span span) {
  TokenStream tokens;
  tokens.reserve(runtime_path.size() + 9);
  tokens.append(runtime_path);
  push_path_segment(tokens, "runtime", span);
  push_path_segment(tokens, type_name, span);
  push_path_segment(tokens, item, span);
  return tokens;
}

struct TailSpans {
  Span first = call_site;
  Span last = call_site;
};

// The spans of the first tree and of the last tree after it in the body's last chunk.
TailSpans tail_spans(const ItemFn& input) {
  // A body without chunks keeps both spans at the call site; leaving here also keeps `size() - 1`
  // from wrapping around.
  if (input.statements.empty()) return {};
  Slice<TokenTree> chunk = input.statement(input.statements.size() - 1);
  TailSpans spans;
  spans.first = chunk.front().span();
  // For a last chunk `foo ( )` the spans are those of `foo` and of the group; for a lone `x` both
  // are the span of `x`.
  spans.last = chunk.size() > 1 ? chunk.back().span() : spans.first;
  return spans;
}

TokenStream runtime_path_of(const FinalConfig& config, Span tail_first) {
  if (!config.crate_name.empty()) return config.crate_name;
  TokenStream path;
  path.push_ident("vantor", tail_first);
  return path;
}

// `.method(args)` at the end of the builder chain, its dot, name and parentheses at `span`.
void push_method_call(TokenStream& chain, const char* method, TokenStream&& args, Span span) {
  chain.push_punct('.', Spacing::Alone, span);
  chain.push_ident(method, span);
  chain.push_group(Delimiter::Parenthesis, vantor::move(args), span);
}

// `runtime_path :: runtime :: Builder :: new_..._thread ( )` and the option calls that are set;
// the options' values carry the call site.
TokenStream builder_chain(const FinalConfig& config, const TokenStream& runtime_path,
                          Span tail_first) {
  TokenStream chain = runtime_item(
      runtime_path, "Builder",
      config.flavor == RuntimeFlavor::CurrentThread ? "new_current_thread" : "new_multi_thread",
      tail_first);
  chain.push_group(Delimiter::Parenthesis, TokenStream{}, tail_first);
  if (config.worker_threads) {
    Text count = to_text(*config.worker_threads);
    count += "usize";
    TokenStream args;
    args.push_literal(count, call_site);
    push_method_call(chain, "worker_threads", vantor::move(args), tail_first);
  }
  if (config.start_paused) {
    TokenStream args;
    args.push_ident(*config.start_paused ? "true" : "false", call_site);
    push_method_call(chain, "start_paused", vantor::move(args), tail_first);
  }
  if (config.unhandled_panic) {
    push_method_call(chain, "unhandled_panic",
                     unhandled_panic_into_tokens(*config.unhandled_panic, runtime_path),
                     tail_first);
  }
  return chain;
}

TokenStream runner_block(TokenStream chain, Span tail_last) {
  // The `body` identifier takes the call site, not `tail_last`, because Rust resolves local names
  // by the hygiene of their spans and the `let body` is quoted with the call site too.
  return quote(tail_last, runner,
               {hole("chain", vantor::move(chain)), syntax::hole_ident("body", "body", call_site)});
}

// The type inside any invisible groups that wrap all of it (a `$t:ty` of a declarative macro).
const TokenStream& without_invisible_groups(const TokenStream& type) {
  const TokenStream* inner = &type;
  while (inner->size() == 1 && (*inner)[0].is_group(Delimiter::None)) inner = &(*inner)[0].stream();
  return *inner;
}

// `!` as the whole return type: stable there, but nowhere else, not in a `let` type either.
// A `!` further in (`fn() -> !`, `Box<dyn Fn() -> !>`) is a type that may be written anywhere.
bool is_never_type(const TokenStream& type) {
  const TokenStream& inner = without_invisible_groups(type);
  return inner.size() == 1 && inner[0].is_punct('!');
}

// Whether an `impl` keyword stands anywhere in the type, in groups too (a tuple, an array, a
// parenthesised type, a macro's input). A brace group that does not follow a macro's `!` is a
// constant expression, where `impl` would begin an item. The walk keeps its own stack, so a
// deeply nested type costs no recursion.
bool holds_impl_trait(const TokenStream& type) {
  struct Level {
    const TokenStream* stream;
    size_t next;
  };
  Vec<Level> levels;
  levels.push_back(Level{&type, 0});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.stream->size()) {
      levels.pop_back();
      continue;
    }
    const bool after_bang = level.next > 0 && (*level.stream)[level.next - 1].is_punct('!');
    const TokenTree& tree = (*level.stream)[level.next++];
    if (tree.is_ident("impl")) return true;
    if (tree.is_group() && (after_bang || !tree.is_group(Delimiter::Brace))) {
      levels.push_back(Level{&tree.stream(), 0});
    }
  }
  return false;
}

// The output type of the test's pinned future. The return type as written, unless a `let` type
// cannot hold it (`!`, `impl Trait`): then `_`, which the `return` of `block_on`'s value to the
// function's own return type decides.
TokenStream future_output(const syntax::Signature& signature) {
  TokenStream output;
  if (signature.arrow.empty()) {
    output.push_group(Delimiter::Parenthesis, TokenStream{}, call_site);
  } else if (is_never_type(signature.output) || holds_impl_trait(signature.output)) {
    output.push_ident("_", call_site);
  } else {
    output.append(signature.output);
  }
  return output;
}

TokenStream body_tokens(const ItemFn& input, bool is_test, const TokenStream& runtime_path) {
  TokenStream body;
  input.body().to_tokens(body);
  if (!is_test) return quote(call_site, main_body, {hole("body", vantor::move(body))});
  TokenStream output = future_output(input.signature);
  return quote(call_site, test_body,
               {hole("body", vantor::move(body)), hole("path", runtime_path),
                hole("output", vantor::move(output))});
}

}  // namespace expand_detail

TokenStream unhandled_panic_into_tokens(UnhandledPanic value, const TokenStream& runtime_path) {
  const StrView name = value == UnhandledPanic::Ignore ? "Ignore" : "ShutdownRuntime";
  return expand_detail::runtime_item(runtime_path, "UnhandledPanic", name, call_site);
}

TokenStream parse_knobs(ItemFn&& input, bool is_test, const FinalConfig& config) {
  namespace d = expand_detail;
  input.signature.asyncness.clear();
  const d::TailSpans tail = d::tail_spans(input);
  TokenStream runtime_path = d::runtime_path_of(config, tail.first);
  TokenStream added_attribute =
      is_test ? syntax::quote(call_site, d::test_attribute, {}) : TokenStream{};
  TokenStream runner =
      d::runner_block(d::builder_chain(config, runtime_path, tail.first), tail.last);
  TokenStream body = d::body_tokens(input, is_test, runtime_path);
  return vantor::move(input).into_tokens(vantor::move(added_attribute), vantor::move(body),
                                         vantor::move(runner));
}

}  // namespace vantor::entry
