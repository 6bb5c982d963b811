// The generated function: every token, its spacing and its span.
#include <gtest/gtest.h>

#include <string>

#include "entry/args.h"
#include "entry/expand.h"
#include "entry/item_fn.h"
#include "test_support.h"

namespace vantor::entry {
namespace {

using testing::dump;
using testing::dump_text;
using testing::lex_or_fail;
using testing::Lexed;

// Feeds small lexed functions through parse_item and parse_knobs, then compares the returned
// stream with expected text. dump_text compares tokens and spacing alone, while dump also appends
// the source position of each token, so it needs the map of the same Lexed the item came from.
// Long expected dumps are written with short keys that with_spans turns into positions. The
// structural tests rely on the output ending in one brace group, the new function body, whose own
// last tree is the block that builds the runtime and returns.
ItemFn parse_item(const Lexed& in) {
  auto item = syntax::parse_all(in.tokens, ItemFn::parse);
  if (!item) throw std::runtime_error(std_string("item does not parse: " + item.error().text()));
  return std::move(*item);
}

// `text` with each `@X` for a key X of `names` replaced by `@` and its span text.
std::string with_spans(std::string text,
                       std::initializer_list<std::pair<const char*, const char*>> names) {
  // Keys are applied one after another over the whole text, so a span text must not itself look
  // like a later key. The uppercase keys used here cannot clash, because span texts start with a
  // digit or with `call-site`.
  for (const auto& [key, span] : names) {
    const std::string from = std::string("@") + key, to = std::string("@") + span;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      const size_t next = at + from.size();
      // A key counts only when it ends the token's position: at the end of the text, before a
      // space or before a closing bracket. With key `C`, `@C]` is replaced but `@Cx` is skipped.
      if (next < text.size() && text[next] != ' ' && text[next] != ')' && text[next] != ']' &&
          text[next] != '}') {
        at = next;
        continue;
      }
      text.replace(at, from.size(), to);
      // Resuming behind the inserted text keeps the search from matching inside its own
      // replacement, which could otherwise loop forever.
      at += to.size();
    }
  }
  return text;
}

// `async` at 1:5 is missing from the expected head because it moves onto the inner block, while
// the remaining head tokens keep their source positions. The option call `.worker_threads` takes
// the first span and its value `4usize` the call site; from `.enable_all` on, the last span is
// used.
TEST(EntryExpand, MultiThreadMainWithWorkerThreads) {
  Lexed in = lex_or_fail("pub async fn main() -> Result<(), E> { run().await }");
  FinalConfig config;
  config.flavor = RuntimeFlavor::MultiThread;
  config.worker_threads = 4;
  TokenStream out = parse_knobs(parse_item(in), false, std::move(config));
  EXPECT_EQ(dump_text(out),
            "pub fn main () -~ > Result < () , E > {let body = async {run () . await} ; "
            "# [allow (clippy :~ : expect_used , clippy :~ : diverging_sub_expression)] "
            "{return vantor :~ : runtime :~ : Builder :~ : new_multi_thread () . worker_threads "
            "(4usize) . enable_all () . build () . expect (\"Failed building the Runtime\") . "
            "block_on (body) ;}}");
  // F: `run`, the first tree of the last chunk; L: `await`, its last; B: the body group.
  EXPECT_EQ(
      dump(out, in.map),
      with_spans(
          "pub@1:1-1:4 fn@1:11-1:13 main@1:14-1:18 ()@1:18-1:20 -~@1:21 >@1:22 Result@1:24-1:30 "
          "<@1:30 ()@1:31-1:33 ,@1:33 E@1:35 >@1:36 "
          "{let@C body@C =@C async@C {run@F ()@1:43-1:45 .@1:45 await@L}@B ;@C "
          "#@L [allow@L (clippy@L :~@L :@L expect_used@L ,@L clippy@L :~@L :@L "
          "diverging_sub_expression@L)@L]@L "
          "{return@L vantor@F :~@F :@F runtime@F :~@F :@F Builder@F :~@F :@F new_multi_thread@F "
          "()@F .@F worker_threads@F (4usize@C)@F .@L enable_all@L ()@L .@L build@L ()@L "
          ".@L expect@L (\"Failed building the Runtime\"@L)@L .@L block_on@L (body@C)@L ;@L}@L}@B",
          {{"C", "call-site"}, {"F", "1:40-1:43"}, {"L", "1:46-1:51"}, {"B", "1:38-1:53"}}));
}

// With the test flag set, the body is pinned and rebound as a `dyn Future` before the runtime
// block. No return type was written, so its output is `()`. The flavor is left at its default,
// which gives new_current_thread. The last chunk is `check();`, so its last tree is the `;` at
// 1:23 and not the call.
TEST(EntryExpand, CurrentThreadTestWithEveryOption) {
  Lexed in = lex_or_fail("async fn t() { check(); }");
  FinalConfig config;
  config.start_paused = true;
  config.unhandled_panic = UnhandledPanic::ShutdownRuntime;
  TokenStream out = parse_knobs(parse_item(in), true, std::move(config));
  EXPECT_EQ(
      dump(out, in.map),
      with_spans(
          "#@C [:~@C :@C core@C :~@C :@C prelude@C :~@C :@C v1@C :~@C :@C test@C]@C "
          "fn@1:7-1:9 t@1:10 ()@1:11-1:13 "
          "{let@C body@C =@C async@C {check@F ()@1:21-1:23 ;@L}@B ;@C "
          "vantor@F :~@C :@C pin@C !@C (body@C)@C ;@C "
          "let@C body@C :@C :~@C :@C core@C :~@C :@C pin@C :~@C :@C Pin@C <@C &@C mut@C dyn@C "
          ":~@C :@C core@C :~@C :@C future@C :~@C :@C Future@C <@C Output@C =@C ()@C >~@C >@C "
          "=@C body@C ;@C "
          "#@L [allow@L (clippy@L :~@L :@L expect_used@L ,@L clippy@L :~@L :@L "
          "diverging_sub_expression@L)@L]@L "
          "{return@L vantor@F :~@F :@F runtime@F :~@F :@F Builder@F :~@F :@F "
          "new_current_thread@F ()@F .@F start_paused@F (true@C)@F "
          ".@F unhandled_panic@F (vantor@F :~@C :@C runtime@C :~@C :@C UnhandledPanic@C :~@C :@C "
          "ShutdownRuntime@C)@F "
          ".@L enable_all@L ()@L .@L build@L ()@L .@L expect@L "
          "(\"Failed building the Runtime\"@L)@L .@L block_on@L (body@C)@L ;@L}@L}@B",
          {{"C", "call-site"}, {"F", "1:16-1:21"}, {"L", "1:23"}, {"B", "1:14-1:26"}}));
}

// The two spans taken from the last statement chunk: `return` carries the last one, the
// default runtime path `vantor` the first.
TEST(EntryExpand, SpansFromTheLastStatement) {
  struct Case {
    const char* source;
    const char* first;
    const char* last;
  };
  // Inner attributes are not statements, so `{ #![a] }` falls back to the call site like an empty
  // body. Chunks end only at a top-level `;`: in `x; { y } z` the last chunk starts at the group,
  // 1:19-1:24, and ends at `z`, 1:25. A group counts as one tree, so `{ a; b }` gives the same
  // span twice.
  const Case cases[] = {
      {"async fn f() {}", "call-site", "call-site"},
      {"async fn f() { #![a] }", "call-site", "call-site"},
      {"async fn f() { x }", "1:16", "1:16"},
      {"async fn f() { { a; b } }", "1:16-1:24", "1:16-1:24"},
      {"async fn f() { a(); b }", "1:21", "1:21"},
      {"async fn f() { a(); let x = b(); }", "1:21-1:24", "1:32"},
      {"async fn f() { x; { y } z }", "1:19-1:24", "1:25"},
  };
  for (const Case& c : cases) {
    Lexed in = lex_or_fail(c.source);
    TokenStream out = parse_knobs(parse_item(in), false, FALLBACK_CONFIG);
    const TokenStream& body = out.back().stream();
    // The last tree of the new body is the `{return ...}` block. The two ident checks below come
    // first so that a changed layout fails there and not as a puzzling span mismatch.
    const TokenStream& runner = body.back().stream();
    ASSERT_TRUE(runner[0].is_ident("return")) << c.source;
    ASSERT_TRUE(runner[1].is_ident("vantor")) << c.source;
    EXPECT_EQ(testing::describe(runner[1].span(), in.map), c.first) << c.source;
    EXPECT_EQ(testing::describe(runner[0].span(), in.map), c.last) << c.source;
  }
  // Every chunk is printed in order, also those after a brace-ended statement.
  Lexed in = lex_or_fail("async fn f() { if a { b } c; { d } e }");
  TokenStream out = parse_knobs(parse_item(in), false, FALLBACK_CONFIG);
  // The first five trees are `let`, `body`, `=`, `async` and the user's block; the rest of the
  // generated body is left out.
  EXPECT_EQ(dump_text(TokenStream(
                Vec<TokenTree>(out.back().stream().begin(), out.back().stream().begin() + 5))),
            "let body = async {if a {b} c ; {d} e}");
}

TEST(EntryExpand, SignatureKeptButAsync) {
  Lexed in = lex_or_fail(
      "pub(crate) const async unsafe extern \"C\" fn f<'a, T: Clone>(x: &'a T) -> Vec<T> where "
      "T: Send { x }");
  TokenStream out = parse_knobs(parse_item(in), false, FALLBACK_CONFIG);
  // Dropping the final brace group leaves just the signature to compare.
  out.trees().pop_back();
  EXPECT_EQ(dump_text(out),
            "pub (crate) const unsafe extern \"C\" fn f < '~ a , T : Clone > (x : & '~ a T) -~ > "
            "Vec < T > where T : Send");
}

// The written return type is copied into `Output = ...` with its source spans, so type errors can
// point at the user's code. The two `>` after 1:29 are generated and close `Future<` and `Pin<`.
TEST(EntryExpand, TestFutureOutputIsTheReturnType) {
  Lexed in = lex_or_fail("async fn t() -> Result<(), E> { Ok(()) }");
  TokenStream out = parse_knobs(parse_item(in), true, FALLBACK_CONFIG);
  const std::string text = dump(out.back().stream(), in.map);
  EXPECT_NE(text.find("Output@call-site =@call-site Result@1:17-1:23 <@1:23 ()@1:24-1:26 ,@1:26 "
                      "E@1:28 >@1:29 >~@call-site >@call-site =@call-site body@call-site"),
            std::string::npos)
      << text;
}

// A return type that a `let` type cannot hold (`!` as the whole type, an `impl Trait` anywhere)
// leaves the pinned future's output to inference; any other type is written out as before.
TEST(EntryExpand, TestFutureOutputForEachReturnType) {
  struct Case {
    const char* return_type;
    const char* output;
  };
  const Case cases[] = {
      {"", "()"},
      {"-> !", "_"},
      {"-> impl std::process::Termination", "_"},
      {"-> Result<(), impl Debug>", "_"},
      {"-> Result<Vec<(u8, impl Debug)>, E>", "_"},
      {"-> [impl Debug; 2]", "_"},
      {"-> Box<dyn Fn() -> impl Debug>", "_"},  // refused by rustc at the signature, once
      {"-> impl Fn() -> !", "_"},
      {"-> m!(impl Debug)", "_"},
      // `!` further in is a type like any other, and so is the array length's block.
      {"-> fn() -> !", "fn () -~ > !"},
      {"-> Box<dyn Fn(u8) -> !>", "Box < dyn Fn (u8) -~ > !~ >"},
      {"-> [u8; { impl S {} 1 }]", "[u8 ; {impl S {} 1}]"},
      {"-> Result<r#impl, E>", "Result < r#impl , E >"},
      {"-> Implementation", "Implementation"},
  };
  for (const Case& c : cases) {
    const std::string source = std::string("async fn t() ") + c.return_type + " { x }";
    Lexed in = lex_or_fail(source);
    TokenStream out = parse_knobs(parse_item(in), true, FALLBACK_CONFIG);
    const std::string text = dump_text(out.back().stream());
    const std::string start = "Output = ", end = " >~ > = body ;";
    const size_t from = text.find(start), to = text.find(end);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << text;
    EXPECT_EQ(text.substr(from + start.size(), to - from - start.size()), c.output) << source;
  }
}

// `!` under a declarative macro's invisible group is still the whole return type.
TEST(EntryExpand, NeverReturnTypeInInvisibleGroup) {
  Lexed in = lex_or_fail("async fn t() -> NEVER { x }");
  ItemFn item = parse_item(in);
  item.signature.output = TokenStream({TokenTree::group(
      Delimiter::None, TokenStream({TokenTree::punct('!', Spacing::Alone, in.tokens[4].span())}),
      in.tokens[4].span())});
  const std::string text = dump_text(parse_knobs(std::move(item), true, FALLBACK_CONFIG));
  EXPECT_NE(text.find("Output = _ >~ >"), std::string::npos) << text;
}

TEST(EntryExpand, CratePathStartsEveryRuntimeUse) {
  Lexed in = lex_or_fail("\"my::rt\" async fn t() { x }");
  auto path = parse_path(*syntax::literal_from_tokens(TokenStream({in.tokens[0]})),
                         in.tokens[0].span(), "crate");
  ASSERT_TRUE(path.ok());
  FinalConfig config;
  config.crate_name = std::move(path->tokens);
  config.unhandled_panic = UnhandledPanic::Ignore;
  TokenStream item(Vec<TokenTree>(in.tokens.begin() + 1, in.tokens.end()));
  auto input = syntax::parse_all(item, ItemFn::parse);
  ASSERT_TRUE(input.ok());
  const std::string out = dump_text(parse_knobs(std::move(*input), true, std::move(config)));
  EXPECT_EQ(out.find("vantor"), std::string::npos) << out;
  for (const char* use : {"my :~ : rt :~ : pin ! (body)", "return my :~ : rt :~ : runtime",
                          "(my :~ : rt :~ : runtime :~ : UnhandledPanic :~ : Ignore)"}) {
    EXPECT_NE(out.find(use), std::string::npos) << use << " in " << out;
  }
}

}  // namespace
}  // namespace vantor::entry
