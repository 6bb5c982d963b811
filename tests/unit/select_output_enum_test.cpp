/*
 * Feeds small macro inputs to `declare_output_enum` and checks the tokens it returns: an enum with
 * one type parameter and one variant for each tree in the input's first group, a closing
 * `Disabled` variant, and a `Mask` alias to an unsigned integer with at least one bit per tree.
 * Sources are lexed to tokens, and the result is compared as printed text or by position in the
 * stream. Printed text does not cover spans, so a separate recursive walk checks those.
 */
#include <gtest/gtest.h>

#include <string>

#include "select/output_enum.h"
#include "test_support.h"

namespace {

using vantor::Delimiter;
using vantor::MacroOutput;
using vantor::TokenStream;
using vantor::TokenTree;

using vantor::testing::dump_text;

TokenStream lex_input(const std::string& source) {
  return vantor::testing::lex_or_fail(source).tokens;
}

MacroOutput declare(const std::string& source) {
  return vantor::select::declare_output_enum(lex_input(source));
}

// `(_ _ ... _)` with `n` underscores.
std::string branches(size_t n) {
  std::string text = "(";
  // The blank matters: `__` would lex as one identifier instead of two trees.
  for (size_t i = 0; i < n; ++i) text += i == 0 ? "_" : " _";
  return text + ")";
}

// Parameters start at index 5, after `pub`, `(super)`, `enum`, `Out` and `<`; the commas between
// them are punctuation and do not count. `< _0 , _1 >` gives 2, and `< >` gives 0 because index 5
// is already the `>`.
size_t type_parameter_count(const TokenStream& out) {
  // pub (super) enum Out < params... >
  size_t count = 0;
  for (size_t i = 5; i < out.size() && !out[i].is_punct('>'); ++i) count += out[i].is_ident();
  return count;
}

// Every tree, groups included, at the call site, and every punctuation alone.
void expect_call_site_alone(const TokenStream& stream) {
  for (const TokenTree& tree : stream) {
    EXPECT_EQ(tree.span(), vantor::call_site) << dump_text(TokenStream({tree}));
    if (tree.is_punct()) {
      EXPECT_EQ(tree.spacing(), vantor::Spacing::Alone);
    }
    if (tree.is_group()) {
      // The delimiters have spans apart from the group's own, so a right group span does not prove
      // these two.
      EXPECT_EQ(tree.span_open(), vantor::call_site);
      EXPECT_EQ(tree.span_close(), vantor::call_site);
      expect_call_site_alone(tree.stream());
    }
  }
}

TEST(SelectOutputEnum, DeclaresEnumAndMaskExactly) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"(_ _ _)",
       "pub (super) enum Out < _0 , _1 , _2 > { _0 (_0) , _1 (_1) , _2 (_2) , Disabled , } "
       "pub (super) type Mask = u8 ;"},
      {"()", "pub (super) enum Out < > { Disabled , } pub (super) type Mask = u8 ;"},
      {"(_)", "pub (super) enum Out < _0 > { _0 (_0) , Disabled , } pub (super) type Mask = u8 ;"},
  };
  for (const auto& c : cases) {
    MacroOutput out = declare(c.input);
    ASSERT_FALSE(out.panicked) << c.input << ": " << out.panic_message;
    // The expected text is lexed and printed the same way as the output, so its layout inside the
    // braces need not match the printer's.
    EXPECT_EQ(dump_text(out.tokens), dump_text(lex_input(c.expected))) << c.input;
    expect_call_site_alone(out.tokens);
  }
}

TEST(SelectOutputEnum, MaskWidthAtEveryBoundary) {
  const struct {
    size_t n;
    const char* mask;
  } cases[] = {{0, "u8"},   {1, "u8"},   {8, "u8"},   {9, "u16"}, {16, "u16"},
               {17, "u32"}, {32, "u32"}, {33, "u64"}, {64, "u64"}};
  for (const auto& c : cases) {
    MacroOutput out = declare(branches(c.n));
    ASSERT_FALSE(out.panicked) << c.n;
    ASSERT_GE(out.tokens.size(), 2u);
    // The stream ends in `Mask = <type> ;`, which puts the type second from the end; the size
    // check above keeps the subtraction from wrapping.
    EXPECT_TRUE(out.tokens[out.tokens.size() - 2].is_ident(c.mask)) << c.n;
    EXPECT_EQ(type_parameter_count(out.tokens), c.n);
  }
}

TEST(SelectOutputEnum, CountsTopLevelTreesOfFirstGroupWhateverItsDelimiter) {
  const struct {
    const char* input;
    size_t n;
  } cases[] = {
      {"[a b]", 2},       {"{a b}", 2},     {"(a, b)", 3},
      {"((a b c) d)", 2}, {"(_ _) x y", 2}, {"(1 'c' \"s\" :: x) (_ _ _ _)", 6},
  };
  // A comma is a tree of its own, so `(a, b)` counts 3, while a nested group is one tree whatever
  // it holds. `::` is two trees, which makes the longest case 6; trees after the first group are
  // ignored.
  for (const auto& c : cases) {
    MacroOutput out = declare(c.input);
    ASSERT_FALSE(out.panicked) << c.input;
    EXPECT_EQ(type_parameter_count(out.tokens), c.n) << c.input;
  }
  // An invisible group counts like any other.
  TokenStream inner = lex_input("x y z");
  TokenStream input({TokenTree::group(Delimiter::None, inner, vantor::Span{7})});
  MacroOutput out = vantor::select::declare_output_enum(input);
  ASSERT_FALSE(out.panicked);
  EXPECT_EQ(type_parameter_count(out.tokens), 3u);
}

TEST(SelectOutputEnum, IdentifiersPastNineAreDecimal) {
  MacroOutput out = declare(branches(11));
  ASSERT_FALSE(out.panicked);
  const std::string text = dump_text(out.tokens);
  EXPECT_NE(text.find("< _0 , _1 , _2 , _3 , _4 , _5 , _6 , _7 , _8 , _9 , _10 >"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("_9 (_9) , _10 (_10) , Disabled ,}"), std::string::npos) << text;
  // Eleven branches no longer fit the 8 bits of `u8`.
  EXPECT_NE(text.find("type Mask = u16"), std::string::npos) << text;
  expect_call_site_alone(out.tokens);

  // 64 is the largest count accepted; numbering from zero makes `_63` the last name.
  const std::string last = dump_text(declare(branches(64)).tokens);
  EXPECT_NE(last.find("_62 , _63 >"), std::string::npos);
  EXPECT_NE(last.find("_63 (_63) , Disabled"), std::string::npos);
}

TEST(SelectOutputEnum, PanicsWithFixedMessages) {
  const struct {
    std::string input;
    const char* message;
  } cases[] = {
      {"", "unexpected macro input"},
      {"_ _ _", "unexpected macro input"},
      {", (_)", "unexpected macro input"},
      {"1 (_)", "unexpected macro input"},
      // The input check comes before the count check.
      {"x " + branches(65), "unexpected macro input"},
      {branches(65), "up to 64 branches supported"},
      {branches(200), "up to 64 branches supported"},
  };
  for (const auto& c : cases) {
    MacroOutput out = declare(c.input);
    EXPECT_TRUE(out.panicked) << c.input;
    EXPECT_EQ(out.panic_message, c.message) << c.input;
    EXPECT_TRUE(out.tokens.empty());
  }
}

}  // namespace
