// Literal kinds, suffixes and values.
#include <gtest/gtest.h>

#include "syntax/literal.h"
#include "test_support.h"
#include "tools/lib/rules.h"

namespace vantor::syntax {
namespace {

using std::literals::operator""sv;

// Lexes the source first, so the literal arrives in the form the lexer gives it. Tests that need a
// text the lexer need not produce build the token directly with TokenTree::literal.
Lit classify_source(std::string_view source) {
  testing::Lexed lexed = testing::lex_or_fail(source);
  // A source that splits into several tokens would have only its first one classified, so the
  // count is checked as well.
  EXPECT_EQ(lexed.tokens.size(), 1u) << source;
  return classify_literal(lexed.tokens[0]);
}

TEST(SyntaxLiteral, KindsSuffixesAndValues) {
  // One row: the source, and what classification must make of it after escapes, digit separators
  // and the suffix have been taken apart.
  struct Case {
    const char* source;
    LitKind kind;
    // A string_view with an explicit length, because decoded values can contain a NUL. The rows
    // with `\0` use the sv literal, since a plain C string would end at that byte.
    std::string_view value;
    const char* suffix;
  };
  // Integers become decimal text without separators: `0x1f32` is 4096 + 3840 + 48 + 2 = 7986.
  // Keeping them as text lets values beyond 64 bits, such as 18446744073709551616, stay exact.
  // Floats keep their spelling apart from the separators and suffix, so `1_0.0_1` gives 10.01 and
  // `2.5E-3f64` gives 2.5E-3. Raw strings keep backslashes as they stand.
  const Case cases[] = {
      {R"("plain")", LitKind::Str, "plain", ""},
      {R"("a\n\r\t\\\0\'\"b")", LitKind::Str, "a\n\r\t\\\0'\"b"sv, ""},
      {R"("\x7f\u{48}\u{1F600}\u{1_F6_00}")", LitKind::Str,
       "\x7f"
       "H\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
       ""},
      {"\"one \\\n     two\"", LitKind::Str, "one two", ""},
      {"\"a\\\n\n  \t b\"", LitKind::Str, "ab", ""},
      {R"("s"suffix)", LitKind::Str, "s", "suffix"},
      {R"(r"a\n")", LitKind::Str, "a\\n", ""},
      {R"(r#"a "quoted" \ b"#)", LitKind::Str, "a \"quoted\" \\ b", ""},
      {R"(r##"a"#b"##x)", LitKind::Str, "a\"#b", "x"},  // a shorter closing inside the body
      {R"(b"\xff\x00a")", LitKind::ByteStr, "\xff\0a"sv, ""},
      {R"(br"\x")", LitKind::ByteStr, "\\x", ""},
      {R"(c"hi\u{e9}")", LitKind::CStr, "hi\xC3\xA9", ""},
      {R"(cr"x")", LitKind::CStr, "x", ""},
      {"b'a'", LitKind::Byte, "a", ""},
      {R"(b'\xff')", LitKind::Byte, "\xff", ""},
      {"'x'", LitKind::Char, "x", ""},
      {R"('\u{e9}')", LitKind::Char, "\xC3\xA9", ""},
      {R"('\'')", LitKind::Char, "'", ""},
      {"0", LitKind::Int, "0", ""},
      {"1_000_000u64", LitKind::Int, "1000000", "u64"},
      {"0x10", LitKind::Int, "16", ""},
      {"0xffu8", LitKind::Int, "255", "u8"},
      {"0x1f32", LitKind::Int, "7986", ""},  // hex digits, not a float suffix
      {"0o17", LitKind::Int, "15", ""},
      {"0b1010_1010", LitKind::Int, "170", ""},
      {"0xffff_ffff_ffff_ffff_ffff_ffff_ffff_ffffu128", LitKind::Int,
       "340282366920938463463374607431768211455", "u128"},
      {"18446744073709551616", LitKind::Int, "18446744073709551616", ""},
      {"16usize", LitKind::Int, "16", "usize"},
      {"1.5", LitKind::Float, "1.5", ""},
      {"1e10", LitKind::Float, "1e10", ""},
      {"2.5E-3f64", LitKind::Float, "2.5E-3", "f64"},
      {"1_0.0_1", LitKind::Float, "10.01", ""},
      {"2f32", LitKind::Float, "2", "f32"},
      {"1.", LitKind::Float, "1.", ""},
      {"true", LitKind::Bool, "true", ""},
      {"false", LitKind::Bool, "false", ""},
  };
  for (const Case& c : cases) {
    Lit lit = classify_source(c.source);
    EXPECT_EQ(lit.kind, c.kind) << c.source;
    EXPECT_EQ(vantor::std_string(lit.value), c.value) << c.source;
    EXPECT_EQ(vantor::std_string(lit.suffix), c.suffix) << c.source;
    EXPECT_FALSE(lit.negative) << c.source;
  }
  // The two UTF-8 bytes form one character, so this is a valid Char and not an overlong one like
  // 'ab'.
  Lit multibyte = classify_literal(TokenTree::literal("'\xC3\xA9'", Span{1}));
  EXPECT_EQ(multibyte.kind, LitKind::Char);
  EXPECT_EQ(multibyte.value, "\xC3\xA9");
  // The truth value has its own field beside the text, so both are checked.
  EXPECT_TRUE(classify_source("true").bool_value);
  EXPECT_FALSE(classify_source("false").bool_value);
  // Both forms have the value x; the raw flag is what tells them apart.
  EXPECT_TRUE(classify_source(R"(r"x")").raw);
  EXPECT_FALSE(classify_source(R"("x")").raw);
}

// Classification has no error result: a token that cannot be read becomes Verbatim and the caller
// goes on with its text.
TEST(SyntaxLiteral, MalformedTokensAreVerbatim) {
  // Tokens a host could hand over that have no recognised form: kept as their text.
  const char* texts[] = {
      R"("\q")",        // unknown escape
      R"("\x80")",      // above 0x7f in a string
      R"("\u{D800}")",  // a surrogate
      R"("\u{110000}")",
      R"("\u{}")",
      R"(b"\u{41}")",   // no unicode escapes in bytes
      "b\"\xC3\xA9\"",  // no non-ASCII bytes
      R"(c"a\0")",      // no NUL in a C string
      "'ab'",
      "''",
      "0x",
      "0b102",
      "0b1f32",
      "1.0.0",
      "\"unterminated",
      "-\"x\"",
      "r\"x\"+",  // a suffix that is no identifier, after the body was read
  };
  for (const char* text : texts) {
    Lit lit = classify_literal(TokenTree::literal(text, Span{7}));
    EXPECT_EQ(lit.kind, LitKind::Verbatim) << text;
    EXPECT_EQ(lit.value, text) << text;
    // A failure found late must not leave earlier findings behind. In `r"x"+` the raw body is read
    // before the suffix fails, and `-"x"` starts with a sign, yet raw and negative both end up
    // false.
    EXPECT_TRUE(lit.suffix.empty() && !lit.raw && !lit.negative) << text;
  }
}

// The sign is part of the value and is also reported in the negative flag. Conversion still
// applies behind it, so `-0x10i32` gives -16 with the suffix i32.
TEST(SyntaxLiteral, NegativeNumbers) {
  // A literal token whose text starts with `-` (built by a macro) and `-` then a number.
  Lit token = classify_literal(TokenTree::literal("-0x10i32", Span{1}));
  EXPECT_EQ(token.kind, LitKind::Int);
  EXPECT_EQ(token.value, "-16");
  EXPECT_EQ(token.suffix, "i32");
  EXPECT_TRUE(token.negative);

  // Here the sign and the number are separate tokens, which literal_from_tokens joins into one
  // literal.
  testing::Lexed lexed = testing::lex_or_fail("-1_5");
  vantor::Opt<Lit> pair = literal_from_tokens(lexed.tokens);
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(pair->kind, LitKind::Int);
  EXPECT_EQ(pair->value, "-15");
  EXPECT_TRUE(pair->negative);
  // Both tokens are kept, so the literal covers the sign as well as the digits, and its position
  // below is that of the sign.
  EXPECT_EQ(pair->tokens.size(), 2u);
  EXPECT_EQ(testing::describe(pair->span(), lexed.map), "1:1");

  testing::Lexed f = testing::lex_or_fail("-2.5");
  EXPECT_EQ(literal_from_tokens(f.tokens)->value, "-2.5");

  // The stream must be exactly one literal with at most one sign, and the sign must stand before a
  // number. `1 2` has a token too many, `- - 1` a sign too many, and the parentheses of `(1)` are
  // not opened.
  const char* not_literals[] = {"-\"x\"", "- - 1", "1 2", "x", "-", "(1)"};
  for (const char* source : not_literals) {
    testing::Lexed l = testing::lex_or_fail(source);
    EXPECT_FALSE(literal_from_tokens(l.tokens).has_value()) << source;
  }
}

// Unlike literal_from_tokens, parse_lit works on a stream and leaves what follows the literal
// unread.
TEST(SyntaxLiteral, ParseLitTakesOneLiteral) {
  testing::Lexed lexed = testing::lex_or_fail("-7 , x");
  ParseState state;
  ParseStream in(state, lexed.tokens);
  auto lit = parse_lit(in);
  ASSERT_TRUE(lit.ok());
  EXPECT_EQ(lit->value, "-7");
  // Both trees of `-7` were consumed, so the stream now stands at the comma.
  EXPECT_TRUE(in.peek_punct(","));
  // Steps over the comma so that the next attempt starts at x, in column 6.
  in.next_tree();
  auto bad = parse_lit(in);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(testing::dump(bad.error(), lexed.map), "1:6-1:7 expected literal");
}

// An empty result means failure: `8` is no octal digit, and `_` contains no digit at all. Zero is
// different, since `000` gives a single 0. The first row is 16 hex digits, which is 2^64 - 1.
TEST(SyntaxLiteral, DigitsToDecimal) {
  EXPECT_EQ(digits_to_decimal("ffffffffffffffff", 16), "18446744073709551615");
  EXPECT_EQ(digits_to_decimal("1_0000000000000000000000000000000000000000", 2), "1099511627776");
  EXPECT_EQ(digits_to_decimal("000", 10), "0");
  EXPECT_EQ(digits_to_decimal("1000000000", 10), "1000000000");
  EXPECT_EQ(digits_to_decimal("8", 8), "");
  EXPECT_EQ(digits_to_decimal("_", 10), "");
}

}  // namespace
}  // namespace vantor::syntax
