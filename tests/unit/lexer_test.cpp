#include <gtest/gtest.h>

#include <string>

#include "diagnostics/lex.h"
#include "test_support.h"
#include "tools/lib/printer.h"

namespace {

using vantor::testing::dump;
using vantor::testing::dump_text;
using vantor::testing::lex_or_fail;

struct TokenCase {
  const char* source;
  const char* expected;  // dump with spans
};

class LexTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(LexTokens, ProducesExactTokensSpacingAndSpans) {
  vantor::testing::Lexed in = lex_or_fail(GetParam().source);
  EXPECT_EQ(dump(in.tokens, in.map), GetParam().expected) << GetParam().source;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, LexTokens, ::testing::Values(
    // identifiers: ASCII, `_` alone, raw, Unicode (columns count characters, not bytes)
    TokenCase{"foo _ _x r#type é日本 x", "foo@1:1-1:4 _@1:5 _x@1:7-1:9 r#type@1:10-1:16 é日本@1:17-1:20 x@1:21"},
    // lifetimes and labels: a Joint quote, then the name; a raw lifetime keeps its `r#`
    TokenCase{"'a 'static 'r#fn '_", "'~@1:1 a@1:2 '~@1:4 static@1:5-1:11 '~@1:12 r#fn@1:13-1:17 '~@1:18 _@1:19"},
    // character literals, told apart from lifetimes
    TokenCase{"'a' 'a '\\n' '\\'' '\\u{1F600}' '日' b'x' b'\\\\'",
              "'a'@1:1-1:4 '~@1:5 a@1:6 '\\n'@1:8-1:12 '\\''@1:13-1:17 '\\u{1F600}'@1:18-1:29 '日'@1:30-1:33 b'x'@1:34-1:38 b'\\\\'@1:39-1:44"},
    // strings: escapes, several lines, a backslash-newline, prefixes, raw forms, suffixes
    TokenCase{"\"a\\\"b\" \"x\ny\" \"p\\\n q\"", "\"a\\\"b\"@1:1-1:7 \"x\ny\"@1:8-2:3 \"p\\\n q\"@2:4-3:4"},
    TokenCase{"b\"x\" c\"x\" r\"a\\\" r##\"a\"#b\"## br#\"x\"# cr\"y\" \"a\"suffix",
              "b\"x\"@1:1-1:5 c\"x\"@1:6-1:10 r\"a\\\"@1:11-1:16 r##\"a\"#b\"##@1:17-1:28 br#\"x\"#@1:29-1:36 cr\"y\"@1:37-1:42 \"a\"suffix@1:43-1:52"},
    // integers and floats
    TokenCase{"1u8 0xffu32 0o17 0b1010_1010 1_000i64 0", "1u8@1:1-1:4 0xffu32@1:5-1:12 0o17@1:13-1:17 0b1010_1010@1:18-1:29 1_000i64@1:30-1:38 0@1:39"},
    TokenCase{"1.5 1e10 1.5e-3f64 2E+7 2. 1f32", "1.5@1:1-1:4 1e10@1:5-1:9 1.5e-3f64@1:10-1:19 2E+7@1:20-1:24 2.@1:25-1:27 1f32@1:28-1:32"},
    TokenCase{"2.foo() 2..3 x.0.1 1._a", "2@1:1 .@1:2 foo@1:3-1:6 ()@1:6-1:8 2@1:9 .~@1:10 .@1:11 3@1:12 x@1:14 .@1:15 0.1@1:16-1:19 1@1:20 .@1:21 _a@1:22-1:24"},
    // punctuation: Joint only before another operator character; a comment or a quote breaks it
    TokenCase{"a>=b ->c :: x +/**/= -//\n> &'a", "a@1:1 >~@1:2 =@1:3 b@1:4 -~@1:6 >@1:7 c@1:8 :~@1:10 :@1:11 x@1:13 +@1:15 =@1:20 -@1:22 >@2:1 &@2:3 '~@2:4 a@2:5"},
    TokenCase{"= < > ! ~ + - * / % ^ & | @ . , ; : # $ ?", "=@1:1 <@1:3 >@1:5 !@1:7 ~@1:9 +@1:11 -@1:13 *@1:15 /@1:17 %@1:19 ^@1:21 &@1:23 |@1:25 @@1:27 .@1:29 ,@1:31 ;@1:33 :@1:35 #@1:37 $@1:39 ?@1:41"},
    TokenCase{"..=<<=", ".~@1:1 .~@1:2 =~@1:3 <~@1:4 <~@1:5 =@1:6"},
    // groups: whole span from open to close
    TokenCase{"f(a, [b] {c})\n{}", "f@1:1 (a@1:3 ,@1:4 [b@1:7]@1:6-1:9 {c@1:11}@1:10-1:13)@1:2-1:14 {}@2:1-2:3"},
    // comments are skipped, block comments nest; doc comments become attributes at the comment
    TokenCase{"a // x\n/* /* */ */ b /**/ /***/ //// c\nd", "a@1:1 b@2:13 d@3:1"},
    TokenCase{"/// Hi \"q\"\n//! in\n/** b */ /*! c */",
              "#@1:1-1:11 [doc@1:1-1:11 =@1:1-1:11 \" Hi \\\"q\\\"\"@1:1-1:11]@1:1-1:11 "
              "#@2:1-2:7 !@2:1-2:7 [doc@2:1-2:7 =@2:1-2:7 \" in\"@2:1-2:7]@2:1-2:7 "
              "#@3:1-3:9 [doc@3:1-3:9 =@3:1-3:9 \" b \"@3:1-3:9]@3:1-3:9 "
              "#@3:10-3:18 !@3:10-3:18 [doc@3:10-3:18 =@3:10-3:18 \" c \"@3:10-3:18]@3:10-3:18"},
    TokenCase{"//! crlf\r\nx", "#@1:1-1:9 !@1:1-1:9 [doc@1:1-1:9 =@1:1-1:9 \" crlf\"@1:1-1:9]@1:1-1:9 x@2:1"},
    // whitespace beyond ASCII; a byte-order mark and a shebang line at the start are skipped
    TokenCase{"a\u2028b\u0085c\u200Fd\te\r\nf", "a@1:1 b@1:3 c@1:5 d@1:7 e@1:9 f@2:1"},
    TokenCase{"\xEF\xBB\xBF" "x", "x@1:1"},
    TokenCase{"#!/usr/bin/env run\nx", "x@2:1"},
    TokenCase{"#![no_std]", "#~@1:1 !@1:2 [no_std@1:4-1:10]@1:3-1:11"}
), vantor::testing::NamedBySource());
// clang-format on

}  // namespace

namespace {

struct ErrorCase {
  const char* source;
  const char* expected;  // "L:C-L:C message"
};

class LexErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LexErrors, ReportsWhatIsWrongAtTheOffendingText) {
  vantor::SourceMap map;
  vantor::Result<vantor::TokenStream> out = vantor::lex(GetParam().source, map);
  ASSERT_FALSE(out.ok()) << GetParam().source << " lexed as " << dump_text(*out);
  EXPECT_EQ(dump(out.error(), map), GetParam().expected) << GetParam().source;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, LexErrors, ::testing::Values(
    ErrorCase{"x \"abc", "1:3-1:4 unterminated double quote string"},
    ErrorCase{"b\"abc\\\"", "1:1-1:3 unterminated double quote byte string"},
    ErrorCase{"c\"", "1:1-1:3 unterminated C string"},
    ErrorCase{"r##\"abc\"#", "1:1-1:5 unterminated raw string"},
    ErrorCase{"x br#\"", "1:3-1:7 unterminated raw string"},
    ErrorCase{"r# \"a\"#", "1:1-1:4 found invalid character; only `#` is allowed in raw string delimitation"},
    ErrorCase{"'= x", "1:1-1:2 unterminated character literal"},
    ErrorCase{"'a\n'", "2:1-2:2 unterminated character literal"},
    ErrorCase{"'\\", "1:1-1:2 unterminated character literal"},
    ErrorCase{"''", "1:1-1:3 empty character literal"},
    ErrorCase{"'ab'", "1:1-1:5 character literal may only contain one codepoint"},
    ErrorCase{"'1a", "1:1-1:4 lifetimes cannot start with a number"},
    ErrorCase{"a /* /* */", "1:3-1:5 unterminated block comment"},
    ErrorCase{"f(a]", "1:4-1:5 mismatched closing delimiter: `]` (expected `)`)"},
    ErrorCase{"a }", "1:3-1:4 unexpected closing delimiter: `}`"},
    ErrorCase{"{ (x) [\n", "1:7-1:8 unclosed delimiter `[`"},
    ErrorCase{"a \\ b", "1:3-1:4 unknown start of token: \\"},
    ErrorCase{"x = 5€", "1:6-1:7 unknown start of token: €"},
    ErrorCase{"\x01", "1:1-1:2 unknown start of token: \\u{1}"},
    ErrorCase{"\u00A0", "1:1-1:2 unknown start of token: \\u{a0}"},
    ErrorCase{"ok \xC3\x28", "1:4-1:5 invalid UTF-8 in source text"},
    ErrorCase{"\"\xED\xA0\x80\"", "1:2-1:3 invalid UTF-8 in source text"},
    ErrorCase{"// \xFF", "1:4-1:5 invalid UTF-8 in source text"},
    ErrorCase{"r#self", "1:1-1:7 `self` cannot be a raw identifier"},
    ErrorCase{"r#_ r#crate", "1:1-1:4 `_` cannot be a raw identifier"},
    ErrorCase{"x r#Self", "1:3-1:9 `Self` cannot be a raw identifier"},
    ErrorCase{"a f\"x\"", "1:3-1:4 prefix `f` is unknown"},
    ErrorCase{"k#x", "1:1-1:2 prefix `k` is unknown"},
    ErrorCase{"bx'y'", "1:1-1:3 prefix `bx` is unknown"},
    ErrorCase{"0x", "1:1-1:3 no valid digits found for number"},
    ErrorCase{"0b_u8", "1:1-1:4 no valid digits found for number"},
    ErrorCase{"1e+", "1:2-1:4 expected at least one digit in exponent"},
    ErrorCase{"1.0efoo", "1:4-1:5 expected at least one digit in exponent"}
), vantor::testing::NamedBySource());
// clang-format on

// Code points beyond ASCII that may start an identifier, only continue one, or neither: the
// edges of the identifier tables, look-alikes that Unicode leaves out, and code points that
// Unicode 15.0 added (Kawi, Nag Mundari, CJK extension H).
struct IdentCharCase {
  char32_t cp;
  bool start;
  bool cont;
};

std::string utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

TEST(Lex, NonAsciiIdentifierCharactersFollowXidStartAndXidContinue) {
  const IdentCharCase cases[] = {
      {0xAA, true, true},      // first range of both tables
      {0xB7, false, true},     // middle dot
      {0xD7, false, false},    // multiplication sign, between two ranges
      {0x300, false, true},    // combining grave accent
      {0x2E2F, false, false},  // vertical tilde: a letter modifier, yet pattern syntax
      {0x309B, false, false},  // voiced sound mark, not closed under normalisation
      {0x0CF3, false, true},   // Kannada sign, 15.0
      {0x11F00, false, true},  // Kawi sign, 15.0
      {0x11F04, true, true},   // Kawi letter, 15.0
      {0x1E4D0, true, true},   // Nag Mundari letter, 15.0
      {0x1E4EC, false, true},  // Nag Mundari sign, 15.0
      {0x3134A, true, true},   // last of CJK extension G
      {0x31350, true, true},   // first of CJK extension H, 15.0
      {0x323AF, true, true},   // last of CJK extension H, 15.0
      {0xE0100, false, true},  // first variation selector supplement, the last table range
      {0xE01EF, false, true},   {0xE01F0, false, false},  // past the last range
      {0x10FFFF, false, false},
  };
  for (const IdentCharCase& c : cases) {
    const std::string ch = utf8(c.cp);
    vantor::SourceMap map;
    vantor::Result<vantor::TokenStream> alone = vantor::lex(ch, map);
    EXPECT_EQ(alone.ok(), c.start) << std::hex << "U+" << static_cast<uint32_t>(c.cp);
    if (alone.ok()) {
      EXPECT_EQ(dump(*alone, map), ch + "@1:1");
    }
    vantor::Result<vantor::TokenStream> after = vantor::lex("a" + ch, map);
    EXPECT_EQ(after.ok(), c.cont) << std::hex << "U+" << static_cast<uint32_t>(c.cp);
    if (after.ok()) {
      EXPECT_EQ(dump(*after, map), "a" + ch + "@1:1-1:3");
    }
  }
}

TEST(Lex, NulCharacterIsAStrayCharacter) {
  vantor::SourceMap map;
  vantor::Result<vantor::TokenStream> out = vantor::lex(std::string_view("a\0b", 3), map);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(dump(out.error(), map), "1:2-1:3 unknown start of token: \\u{0}");
}

TEST(Lex, WithOneSpanGivesEveryTokenAndGroupThatSpan) {
  vantor::Span s{7};
  vantor::Result<vantor::TokenStream> out = vantor::lex("a (b [:: c]) /// d\n'x", s);
  ASSERT_TRUE(out.ok());
  std::vector<const vantor::TokenTree*> todo;
  for (const vantor::TokenTree& t : *out) todo.push_back(&t);
  size_t seen = 0;
  while (!todo.empty()) {
    const vantor::TokenTree* t = todo.back();
    todo.pop_back();
    ++seen;
    EXPECT_EQ(t->span(), s);
    if (t->is_group()) {
      EXPECT_EQ(t->span_open(), s);
      EXPECT_EQ(t->span_close(), s);
      for (const vantor::TokenTree& inner : t->stream()) todo.push_back(&inner);
    }
  }
  EXPECT_EQ(seen, 14u);

  vantor::Result<vantor::TokenStream> bad = vantor::lex("\"open", s);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().start(), s);
  EXPECT_EQ(bad.error().text(), "unterminated double quote string");
}

TEST(Lex, GroupHasSeparateOpenAndCloseSpans) {
  vantor::testing::Lexed in = lex_or_fail("x\n  ( a\n  )");
  const vantor::TokenTree& g = in.tokens[1];
  EXPECT_EQ(vantor::testing::describe(g.span(), in.map), "2:3-3:4");
  EXPECT_EQ(vantor::testing::describe(g.span_open(), in.map), "2:3");
  EXPECT_EQ(vantor::testing::describe(g.span_close(), in.map), "3:3");
}

TEST(Lex, DeepNestingUsesNoCallStack) {
  constexpr size_t depth = 100000;
  std::string open(depth, '(');
  vantor::SourceMap map;
  vantor::Result<vantor::TokenStream> unclosed = vantor::lex(open, map);
  ASSERT_FALSE(unclosed.ok());
  EXPECT_EQ(dump(unclosed.error(), map), "1:100000-1:100001 unclosed delimiter `(`");

  vantor::Result<vantor::TokenStream> balanced = vantor::lex(open + std::string(depth, ')'), map);
  ASSERT_TRUE(balanced.ok());
  std::string printed = vantor::print(*balanced);
  EXPECT_EQ(printed.size(), 2 * depth);
  EXPECT_EQ(printed.substr(depth - 2, 4), "(())");
  // Destroying the tree at the end of the test must not recurse either.
}

}  // namespace
