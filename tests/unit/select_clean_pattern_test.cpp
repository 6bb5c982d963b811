#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "select/clean_pattern.h"
#include "syntax/parse.h"
#include "syntax/pat.h"
#include "test_support.h"
#include "tools/lib/rules.h"

namespace {

using vantor::Delimiter;
using vantor::Span;
using vantor::TokenStream;
using vantor::TokenTree;
using vantor::select::clean_pattern;
using vantor::select::clean_pattern_macro;
using vantor::testing::dump;
using vantor::testing::dump_text;
using vantor::testing::lex_or_fail;

// Spans of every token and group of `stream`, nested ones included, with what they hold.
void collect_spans(const TokenStream& stream, std::vector<std::pair<uint32_t, std::string>>& out) {
  for (const TokenTree& tree : stream) {
    if (tree.is_group()) {
      out.emplace_back(tree.span().handle, "group");
      collect_spans(tree.stream(), out);
    } else {
      out.emplace_back(tree.span().handle, dump_text(TokenStream({tree})));
    }
  }
}

// Every tree of the output carries the span of an input tree with the same text: the cleaner
// only drops tokens, so nothing may come out rebuilt at another place.
void expect_spans_from_input(const TokenStream& out, const TokenStream& in) {
  std::vector<std::pair<uint32_t, std::string>> input_spans, output_spans;
  collect_spans(in, input_spans);
  collect_spans(out, output_spans);
  for (const auto& span_and_text : output_spans) {
    EXPECT_NE(std::find(input_spans.begin(), input_spans.end(), span_and_text), input_spans.end())
        << "`" << span_and_text.second << "` at a span the input has no such token at";
  }
}

TEST(SelectCleanPattern, RemovesRefAndMutWhereTheWalkReaches) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      // identifier patterns and `@` sub-patterns
      {"ref mut x", "x"},
      {"mut x", "x"},
      {"ref x", "x"},
      {"x", "x"},
      {"ref r#type", "r#type"},
      {"ref x @ Some(ref mut y)", "x @ Some(y)"},
      {"mut whole @ (ref inner)", "whole @ (ref inner)"},
      // references
      {"&mut (a, ref b)", "&(a, b)"},
      {"&mut ref x", "&x"},
      {"&(ref mut x)", "&(ref mut x)"},
      // tuple-struct, tuple, slice
      {"Some(ref x)", "Some(x)"},
      {"Ok((mut a, ref b))", "Ok((a, b))"},
      {"E::V(ref a, .., mut z)", "E::V(a, .., z)"},
      {"(ref x,)", "(x,)"},
      {"(ref a, mut b, ..)", "(a, b, ..)"},
      {"[ref a, mut b, ..]", "[a, b, ..]"},
      {"[first, ref mut rest @ ..]", "[first, rest @ ..]"},
      // struct patterns, shorthand fields, attributes on fields
      {"S { a: ref mut b, ref c, .. }", "S { a: b, c, .. }"},
      {"S { 0: ref x, ref mut y }", "S { 0: x, y }"},
      {"S { #[cfg(all())] ref a, #[allow(unused)] b: mut c, }",
       "S { #[cfg(all())] a, #[allow(unused)] b: c, }"},
      {"a::S { inner: T { ref deep }, }", "a::S { inner: T { deep }, }"},
      // alternatives inside a delimited sub-pattern
      {"Some(ref x | ref x)", "Some(x | x)"},
      {"Some(| ref x | mut y)", "Some(| x | y)"},
      {"[Some(ref a) | None, ref b]", "[Some(a) | None, b]"},
      // a parenthesised pattern is kept as written, at any depth
      {"(ref x)", "(ref x)"},
      {"(Some(ref x) | None)", "(Some(ref x) | None)"},
      {"Some((ref x))", "Some((ref x))"},
      // kinds without bindings to clean, alone and nested
      {"box ref x", "box ref x"},
      {"Some(box ref x)", "Some(box ref x)"},
      {"m!(ref x)", "m!(ref x)"},
      {"Some(m![ref x], ref y)", "Some(m![ref x], y)"},
      {"1..=5", "1..=5"},
      {"(..=b, a.., -1..2)", "(..=b, a.., -1..2)"},
      {"None", "None"},
      {"<T as Tr>::C", "<T as Tr>::C"},
      {"_", "_"},
      {"'a'", "'a'"},
      {"b\"x\"", "b\"x\""},
      {"const { 1 + 1 }", "const { 1 + 1 }"},
      {"()", "()"},
  };
  for (const auto& c : cases) {
    auto in = lex_or_fail(c.input);
    TokenStream out = clean_pattern_macro(in.tokens);
    EXPECT_EQ(dump_text(out), dump_text(lex_or_fail(c.expected).tokens)) << c.input;
    expect_spans_from_input(out, in.tokens);
  }
}

TEST(SelectCleanPattern, ReturnsAnythingButOneSinglePatternUnchanged) {
  const char* cases[] = {
      "",
      "Some(ref x) | None",  // top-level alternatives
      "| ref x",
      "ref x @ Some(ref y) | None",
      "x y",  // tokens left over
      "Some(ref x),",
      "ref x: u8",  // a typed pattern is no single pattern
      "a + b",
      "ref",
      "ref mut",
      "Some(ref x ref y)",
  };
  for (const char* input : cases) {
    auto in = lex_or_fail(input);
    TokenStream out = clean_pattern_macro(in.tokens);
    EXPECT_EQ(dump(out, in.map), dump(in.tokens, in.map)) << input;
  }
}

TEST(SelectCleanPattern, KeepsTheSpansOfTheTokensThatRemain) {
  auto in = lex_or_fail("Some(ref x)");
  EXPECT_EQ(dump(clean_pattern_macro(in.tokens), in.map), "Some@1:1-1:5 (x@1:10)@1:5-1:12");

  auto field = lex_or_fail("S { a: ref mut b, ref c }");
  EXPECT_EQ(dump(clean_pattern_macro(field.tokens), field.map),
            "S@1:1 {a@1:5 :@1:6 b@1:16 ,@1:17 c@1:23}@1:3-1:26");
}

// An invisible group holding `tokens`.
TokenTree invisible(TokenStream tokens) {
  return TokenTree::group(Delimiter::None, std::move(tokens), Span{9999});
}

TEST(SelectCleanPattern, LooksThroughInvisibleGroupsAndDropsThem) {
  auto ref_x = lex_or_fail("ref x");
  auto some = lex_or_fail("Some");
  auto ref_mut_y = lex_or_fail("ref mut y");
  auto comma = lex_or_fail(",");
  auto alternatives = lex_or_fail("Some(ref x) | None");

  // Around the whole pattern.
  EXPECT_EQ(dump_text(clean_pattern_macro(TokenStream({invisible(ref_x.tokens)}))), "x");
  // Nested invisible groups.
  EXPECT_EQ(dump_text(clean_pattern_macro(
                TokenStream({invisible(TokenStream({invisible(ref_x.tokens)}))}))),
            "x");

  // Around part of it: `Some(«ref x», «ref mut y»)`.
  TokenStream args({invisible(ref_x.tokens)});
  args.append(comma.tokens);
  args.push(invisible(ref_mut_y.tokens));
  TokenStream part = some.tokens;
  part.push(TokenTree::group(Delimiter::Parenthesis, args, Span{4242}));
  TokenStream out = clean_pattern_macro(part);
  EXPECT_EQ(dump_text(out), "Some (x , y)");
  EXPECT_EQ(out[1].span(), Span{4242});
  EXPECT_EQ(out[1].stream()[0].span(), ref_x.tokens[1].span());

  // Top-level alternatives stay refused inside an invisible group, and come back as received.
  TokenStream wrapped({invisible(alternatives.tokens)});
  EXPECT_EQ(dump_text(clean_pattern_macro(wrapped)), dump_text(wrapped));
  EXPECT_EQ(clean_pattern_macro(wrapped)[0].span(), Span{9999});
}

TEST(SelectCleanPattern, WalkLeavesTheTypeOfATypedPattern) {
  auto in = lex_or_fail("(ref mut a, mut b): (&mut u8, S<ref_t>)");
  vantor::syntax::ParseState state;
  vantor::syntax::ParseStream stream(state, in.tokens);
  auto pat = vantor::syntax::parse_pat_typed(stream);
  ASSERT_TRUE(pat.ok()) << dump(pat.error(), in.map);
  clean_pattern(*pat);
  TokenStream out;
  pat->to_tokens(out);
  EXPECT_EQ(dump_text(out), dump_text(lex_or_fail("(a, b): (&mut u8, S<ref_t>)").tokens));
}

}  // namespace
