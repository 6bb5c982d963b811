// The front ends: the order of their checks, the fallback expansion beside an error, the item
// handed back when it does not parse, and the recognised forms of the test attribute.
#include <gtest/gtest.h>

#include <string>

#include "entry/expand.h"
#include "entry/front_ends.h"
#include "entry/item_fn.h"
#include "lib/macros.h"
#include "test_support.h"

namespace vantor::entry {
namespace {

using testing::describe;
using testing::dump;
using testing::lex_or_fail;
using testing::Lexed;

// Runs the `main` and `test` front ends on one-line sources and checks what they return beside an
// error. Each source reads `(args) item`; run lexes it once and calls the chosen front end, and
// split_error cuts a trailing compile error off the result. What remains is compared by shape,
// with the input item or with an expansion that fallback_expansion builds independently. Later
// tests check the fallback's runtime, the macro index table and the paths accepted as a test
// attribute. Positions are comparable because arguments and item share one source map.
enum class Front { Main, MainRt, Test, TestRt };

// Result of split_error: the ordinary output and the error, kept apart so that each can be checked
// on its own.
struct Split {
  TokenStream before;  // everything ahead of the rendered error
  std::string error;   // "START END \"text\"", or empty when there is none
};

// Separates a trailing `::core::compile_error!{"..."}` from the rest of `out`.
Split split_error(const TokenStream& out, const SourceMap& map) {
  Split split;
  const size_t n = out.size();
  const bool has_error =
      n >= 8 && out[n - 3].is_ident("compile_error") && out[n - 1].is_group(Delimiter::Brace);
  const size_t keep = has_error ? n - 8 : n;
  split.before = TokenStream(Vec<TokenTree>(out.begin(), out.begin() + keep));
  if (has_error) {
    split.error = describe(out[n - 8].span(), map) + " " + describe(out[n - 1].span(), map) + " " +
                  std::string(out[n - 1].stream()[0].text());
  }
  return split;
}

// Keeps the lexed source next to both streams, since dumping either one needs its map.
struct FrontRun {
  Lexed in;
  TokenStream item;
  TokenStream out;
};

// `(args) item`: one lexed text gives both streams and their spans.
FrontRun run(Front front, const std::string& source) {
  FrontRun r{lex_or_fail(source), {}, {}};
  TokenStream args = r.in.tokens[0].stream();
  r.item = TokenStream(Vec<TokenTree>(r.in.tokens.begin() + 1, r.in.tokens.end()));
  const bool rt = front == Front::Main || front == Front::Test;
  const bool is_test = front != Front::Main && front != Front::MainRt;
  r.out = is_test ? test(args, r.item, rt) : main(args, r.item, rt);
  return r;
}

std::string fallback_expansion(const FrontRun& r, bool is_test) {
  auto input = syntax::parse_all(r.item, ItemFn::parse);
  if (!input) return "item does not parse";
  return dump(parse_knobs(std::move(*input), is_test, FALLBACK_CONFIG), r.in.map);
}

// Expanded is a normal expansion without an error, Fallback the expansion under the fallback
// configuration followed by an error, and Unchanged the received item followed by an error.
enum class Shape { Expanded, Fallback, Unchanged };

struct Case {
  Front front;
  const char* source;
  Shape shape;
  const char* error;  // "START END text" as the test reads it off the rendering; "" for none
};

// Several rows contain two mistakes, and the expected message shows which check wins. In the
// first, `flavor = ` has no value, yet the error points at `main`, 1:22-1:26. The parameter check
// depends on the name: `start(x: u32)` expands, and so does a test with a parameter.
const Case cases[] = {
    // `main`: the parameter check comes first and leaves the arguments unread.
    {Front::Main, "(flavor = ) async fn main(x: u32) {}", Shape::Fallback,
     "1:22-1:26 1:22-1:26 \"the main function cannot accept arguments\""},
    {Front::Main, "() fn main(x: u32) {}", Shape::Fallback,
     "1:7-1:11 1:7-1:11 \"the main function cannot accept arguments\""},
    {Front::Main, "() async fn start(x: u32) {}", Shape::Expanded, ""},
    {Front::Main, "(flavor = ) async fn main() {}", Shape::Fallback,
     "call-site call-site \"unexpected end of input, expected an expression\""},
    {Front::Main, "(flavor = 1 2) async fn main() {}", Shape::Fallback,
     "1:13 1:13 \"expected `,`\""},
    {Front::Main, "(x = #[a] 1) async fn main() {}", Shape::Fallback,
     "1:6 1:6 \"unexpected attribute inside of attribute\""},
    // A well-formed but wrong list is only read once `async` was found.
    {Front::Main, "(foo) fn main() {}", Shape::Fallback,
     "1:7-1:9 1:7-1:9 \"the `async` keyword is missing from the function declaration\""},
    {Front::Main, "(worker_threads = 0) async fn main() {}", Shape::Fallback,
     "1:19 1:19 \"`worker_threads` may not be 0.\""},
    // An item that does not parse comes back as it was, the arguments unread.
    {Front::Main, "(flavor = ) struct S;", Shape::Unchanged,
     "1:13-1:19 1:13-1:19 \"expected `fn`\""},
    {Front::Main, "() async fn main() {} x", Shape::Unchanged, "1:23 1:23 \"unexpected token\""},
    {Front::Main, "() async fn main();", Shape::Unchanged, "1:19 1:19 \"expected curly braces\""},
    // The scheduler's availability.
    {Front::Main, "() async fn main() {}", Shape::Expanded, ""},
    {Front::MainRt, "() async fn main() {}", Shape::Fallback,
     "call-site call-site \"The default runtime flavor is `multi_thread`, but the "
     "`rt-multi-thread` feature is disabled.\""},
    {Front::MainRt, "(flavor = \"current_thread\") async fn main() {}", Shape::Expanded, ""},
    {Front::TestRt, "() async fn t() {}", Shape::Expanded, ""},
    {Front::TestRt, "(flavor = \"multi_thread\") async fn t() {}", Shape::Fallback,
     "call-site call-site \"The runtime flavor `multi_thread` requires the `rt-multi-thread` "
     "feature.\""},
    // `test`: the duplicate check comes first, outer attributes before inner ones.
    {Front::Test, "(flavor = ) #[test] async fn t() {}", Shape::Fallback,
     "1:13 1:14-1:20 \"second test attribute is supplied, consider removing or changing the "
     "order of your test attributes\""},
    {Front::Test, "() #[inline] async fn t() { #![test] }", Shape::Fallback,
     "1:29 1:31-1:37 \"second test attribute is supplied, consider removing or changing the "
     "order of your test attributes\""},
    {Front::Test, "() #[std::prelude::rust_2021::test] async fn t() { #![test] }", Shape::Fallback,
     "1:4 1:5-1:36 \"second test attribute is supplied, consider removing or changing the order "
     "of your test attributes\""},
    {Front::Test, "() async fn t(x: u32) {}", Shape::Expanded, ""},
    {Front::Test, "() fn main(x: u32) {}", Shape::Fallback,
     "1:4-1:6 1:4-1:6 \"the `async` keyword is missing from the function declaration\""},
};

TEST(EntryFrontEnds, OrderOfChecksAndShapeOfOutput) {
  for (const Case& c : cases) {
    FrontRun r = run(c.front, c.source);
    Split split = split_error(r.out, r.in.map);
    EXPECT_EQ(split.error, c.error) << c.source;
    // Decides whether the expected fallback carries the standard test attribute.
    const bool is_test = c.front == Front::Test || c.front == Front::TestRt;
    switch (c.shape) {
      case Shape::Unchanged:
        EXPECT_EQ(dump(split.before, r.in.map), dump(r.item, r.in.map)) << c.source;
        break;
      case Shape::Fallback:
        EXPECT_EQ(dump(split.before, r.in.map), fallback_expansion(r, is_test)) << c.source;
        break;
      case Shape::Expanded:
        // The comparison above would accept an error that a row lists itself, so this also rejects
        // a row marked Expanded that names one.
        EXPECT_TRUE(split.error.empty()) << c.source;
        // Output equal to the input would mean that nothing was expanded.
        EXPECT_NE(dump(split.before, r.in.map), dump(r.item, r.in.map)) << c.source;
        break;
    }
  }
}

// The rejected arguments must leave no trace: despite `multi_thread` the builder is
// new_current_thread, and enable_all follows it directly with no worker_threads call between.
TEST(EntryFrontEnds, FallbackExpansionRunsOnTheCurrentThreadWithoutOptions) {
  FrontRun r =
      run(Front::Main, "(flavor = \"multi_thread\", worker_threads = 0) async fn main() {}");
  const std::string text = testing::dump_text(split_error(r.out, r.in.map).before);
  EXPECT_NE(text.find("{return vantor :~ : runtime :~ : Builder :~ : new_current_thread () . "
                      "enable_all ()"),
            std::string::npos)
      << text;
  // The first `#` in the output has to be the one of `#[allow`; a test attribute would put an
  // earlier one in front of the function.
  EXPECT_EQ(text.find("#"), text.find("# [allow")) << "no test attribute for main: " << text;
}

TEST(EntryFrontEnds, MacroTableDispatchesWithTheSchedulerFlag) {
  Lexed in = lex_or_fail("async fn main() {}");
  const std::pair<uint32_t, bool> expected_error[] = {{VANTOR_MACRO_MAIN, false},
                                                      {VANTOR_MACRO_MAIN_RT, true},
                                                      {VANTOR_MACRO_TEST, false},
                                                      {VANTOR_MACRO_TEST_RT, false}};
  for (const auto& [index, has_error] : expected_error) {
    MacroOutput out = run_macro(index, TokenStream{}, in.tokens);
    ASSERT_FALSE(out.panicked);
    EXPECT_EQ(!split_error(out.tokens, in.map).error.empty(), has_error) << "macro " << index;
    const std::string text = testing::dump_text(out.tokens);
    // Only the test attributes add the standard test attribute.
    EXPECT_EQ(text.find(":~ : core :~ : prelude :~ : v1 :~ : test") != std::string::npos,
              index >= VANTOR_MACRO_TEST)
        << "macro " << index << ": " << text;
  }
}

// Accepted are a bare `test` and a four-segment prelude path from `core` or `std`, with or without
// leading colons. Under `std` the third segment may be any name, as `anything` shows. Arguments, a
// value, extra or missing segments, `::test` and the raw identifier `r#test` are refused.
TEST(EntryFrontEnds, TestAttributeForms) {
  const std::pair<const char*, bool> cases[] = {
      {"test", true},
      {"core::prelude::v1::test", true},
      {"::core::prelude::v1::test", true},
      {"std::prelude::v1::test", true},
      {"std::prelude::rust_2024::test", true},
      {"::std::prelude::anything::test", true},
      {"::test", false},
      {"test(x)", false},
      {"test = 1", false},
      {"prelude::v1::test", false},
      {"alloc::prelude::v1::test", false},
      {"core::prelude::v1::test::more", false},
      {"core::prelude::v1::tests", false},
      {"tests", false},
      {"r#test", false},
  };
  for (const auto& [meta, expected] : cases) {
    Lexed in = lex_or_fail(std::string("#[") + meta + "]");
    auto attrs = syntax::parse_all(in.tokens, syntax::parse_outer_attributes);
    // Exactly one attribute must come out, otherwise front() below would read from an empty list
    // or judge the wrong one.
    ASSERT_TRUE(attrs.ok() && attrs->size() == 1) << meta;
    EXPECT_EQ(is_test_attribute(attrs->front()), expected) << meta;
  }
}

}  // namespace
}  // namespace vantor::entry
