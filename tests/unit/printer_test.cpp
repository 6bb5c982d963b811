#include "tokens/printer.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using vantor::Delimiter;
using vantor::Spacing;
using vantor::TokenStream;
using vantor::TokenTree;
using vantor::testing::dump_text;
using vantor::testing::lex_or_fail;

// Inputs whose tokens must survive printing: every literal form, lifetimes next to character
// literals, doc comments, joint and alone punctuation side by side, nested groups.
const char* const round_trip_sources[] = {
    "fn main() { println!(\"{}\", 1); }",
    "'a 'a' b'\\'' '\\\\' 'static: loop { break 'static; } &'a T <'a>",
    "r\"x\" r#\"a \"quoted\" b\"# br##\"#\"## cr\"c\" c\"d\" b\"\\x00\" \"a\\\n b\" \"s\"suffix",
    "1u8 0xffu32 1_000i64 1.5e-3f64 2. 2.foo() 2..3 x.0 .1 1 .0 -1",
    "/// outer doc \"quoted\"\n//! inner doc\n/** block */ fn f() {}",
    "a >>= b; c > = d; e :: f; g::h; i->j; k - > l; m&&n; o & & p; q..=r; s ..= t",
    "x / / y; x / * y; x */ y; a/b",
    "{ a;-> b,:: c;; }",
    "#![attr] #[derive(Debug)] pub(crate) struct S<T: Clone> where T: 'static { f: [u8; 4] }",
    "match x { Some(ref mut y) | None if c => {}, _ => unreachable!() }",
    "r#type r#fn é日本 _ __ x?.await?; |a, b| a + b; move || {}",
};

TEST(Print, LexesBackToTheSameTokens) {
  for (const char* source : round_trip_sources) {
    vantor::testing::Lexed in = lex_or_fail(source);
    std::string printed = vantor::print(in.tokens);
    vantor::testing::Lexed again = lex_or_fail(printed);
    EXPECT_EQ(dump_text(again.tokens), dump_text(in.tokens)) << source << "\nprinted: " << printed;
  }
}

TEST(Format, LexesBackToTheSameTokens) {
  for (const char* source : round_trip_sources) {
    vantor::testing::Lexed in = lex_or_fail(source);
    std::string formatted = vantor::format(in.tokens);
    vantor::testing::Lexed again = lex_or_fail(formatted);
    EXPECT_EQ(dump_text(again.tokens), dump_text(in.tokens)) << source << "\nformatted:\n"
                                                             << formatted;
  }
}

TEST(Print, CompactFormSeparatesTokensByOneSpace) {
  vantor::testing::Lexed in = lex_or_fail("a::b(c, [d]) { e } >= 'x' 'y {}");
  EXPECT_EQ(vantor::print(in.tokens), "a :: b (c , [d]) { e } >= 'x' 'y {}");
}

TEST(Print, InvisibleGroupPrintsItsContentsAndGluesNoComment) {
  TokenStream inner;
  inner.push(TokenTree::ident("x", vantor::call_site));
  inner.push(TokenTree::punct('/', Spacing::Joint, vantor::call_site));
  TokenStream s;
  s.push(TokenTree::group(Delimiter::None, inner, vantor::call_site));
  s.push(TokenTree::punct('/', Spacing::Joint, vantor::call_site));
  s.push(TokenTree::punct('*', Spacing::Alone, vantor::call_site));
  s.push(TokenTree::group(Delimiter::None, TokenStream{}, vantor::call_site));
  s.push(TokenTree::ident("y", vantor::call_site));
  EXPECT_EQ(vantor::print(s), "x / / * y");
  EXPECT_EQ(dump_text(lex_or_fail(vantor::print(s)).tokens), "x / / * y");
}

TEST(Format, LaysOutItemsLikeRustSource) {
  vantor::testing::Lexed in = lex_or_fail(
      "#[test] pub(crate) fn f<'a, T>(x: &'a mut T) -> Vec<u8> where T: Send { let v = "
      "Vec::<u8>::new(); #[allow(unused)] { return v.iter().map(|y| -*y).collect(); } if a > = b "
      "&& !c { g!(x) } else { S { a: 1, b } } }");
  EXPECT_EQ(vantor::format(in.tokens),
            "#[test]\n"
            "pub(crate) fn f<'a, T>(x: &'a mut T) -> Vec<u8> where T: Send {\n"
            "    let v = Vec::<u8>::new();\n"
            "    #[allow(unused)]\n"
            "    {\n"
            "        return v.iter().map(|y| -*y).collect();\n"
            "    }\n"
            "    if a > = b && !c {\n"
            "        g!(x)\n"
            "    } else {\n"
            "        S {\n"
            "            a: 1,\n"
            "            b\n"
            "        }\n"
            "    }\n"
            "}\n");
}

}  // namespace
