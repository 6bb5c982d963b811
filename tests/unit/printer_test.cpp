#include "tools/lib/printer.h"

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

// The readable form's spacing and line breaking, each case at the given width. Every output
// must also lex back to the input's trees.
struct FormatCase {
  const char* source;
  size_t width;
  const char* expected;
};

const FormatCase format_cases[] = {
    // Binary operators are spaced, prefix ones written against their operand.
    {"if v != 42 && !c || a >= b { x -= 1; }", 100,
     "if v != 42 && !c || a >= b {\n"
     "    x -= 1;\n"
     "}\n"},
    {"y = -x; p = *r; w = &mut q; r = &&x; z = a - b * c; s = a & b;", 100,
     "y = -x;\np = *r;\nw = &mut q;\nr = &&x;\nz = a - b * c;\ns = a & b;\n"},
    {"let c = |a, b| a + b; let d = move || x; m(|x| -x);", 100,
     "let c = |a, b| a + b;\nlet d = move || x;\nm(|x| -x);\n"},
    {"let r = 1..=3; let s = &v[a..]; let t = x.0.1; let u = x?.await?; fn g<T: ?Sized>() {}", 100,
     "let r = 1..=3;\n"
     "let s = &v[a..];\n"
     "let t = x.0.1;\n"
     "let u = x?.await?;\n"
     "fn g<T: ?Sized>() {}\n"},
    // Generic arguments: tight, commas spaced, never broken, even inside a brace group.
    {"mod m { enum Out<_0, _1> { A } fn f<T: Clone + 'a>() -> Result<(), Box<dyn E>> {} }", 100,
     "mod m {\n"
     "    enum Out<_0, _1> {\n"
     "        A\n"
     "    }\n"
     "    fn f<T: Clone + 'a>() -> Result<(), Box<dyn E>> {}\n"
     "}\n"},
    {"let v = Vec::<u8>::new(); use a::{b, c::*}; macro_rules! m { () => {}; } g!(x);", 100,
     "let v = Vec::<u8>::new();\n"
     "use a::{\n"
     "    b,\n"
     "    c::*\n"
     "};\n"
     "macro_rules! m {\n"
     "    () => {};\n"
     "}\n"
     "g!(x);\n"},
    {"fn f(a: Vec<(u8, u16)>, b: HashMap<String, u8>) {}", 40,
     "fn f(\n"
     "    a: Vec<(u8, u16)>,\n"
     "    b: HashMap<String, u8>\n"
     ") {}\n"},
    {"fn f() -> Result<(), Box<dyn std::error::Error + Send>> {}", 40,
     "fn f() -> Result<(), Box<dyn std::error::Error + Send>> {}\n"},
    // A long list breaks after `(` and each comma, its lines one level deeper than the line it
    // starts on; inner lists that fit stay whole.
    {"fn f() { outer(inner(alpha, beta), gamma); }", 30,
     "fn f() {\n"
     "    outer(\n"
     "        inner(alpha, beta),\n"
     "        gamma\n"
     "    );\n"
     "}\n"},
    // A long method chain breaks before each `.` that follows a call.
    {"fn f() { return Builder::new().enable_all().build().unwrap(); }", 40,
     "fn f() {\n"
     "    return Builder::new()\n"
     "        .enable_all()\n"
     "        .build()\n"
     "        .unwrap();\n"
     "}\n"},
    // A statement breaks after its `=` when what follows then fits on the next line, and in
    // the list otherwise.
    {"fn f() { let value: Vec<u8> = make_the_value(a); }", 40,
     "fn f() {\n"
     "    let value: Vec<u8> =\n"
     "        make_the_value(a);\n"
     "}\n"},
    {"fn f() { let x = call(first_argument, second_argument, third); }", 40,
     "fn f() {\n"
     "    let x = call(\n"
     "        first_argument,\n"
     "        second_argument,\n"
     "        third\n"
     "    );\n"
     "}\n"},
    // A block inside a list keeps the list on its line; attributes are never broken.
    {"f(async { x; }); #[allow(clippy::expect_used, clippy::diverging_sub_expression)] g();", 40,
     "f(async {\n"
     "    x;\n"
     "});\n"
     "#[allow(clippy::expect_used, clippy::diverging_sub_expression)]\n"
     "g();\n"},
};

TEST(Format, SpacesAndBreaksLinesLikeRustSource) {
  for (const FormatCase& c : format_cases) {
    vantor::testing::Lexed in = lex_or_fail(c.source);
    std::string formatted = vantor::format(in.tokens, c.width);
    EXPECT_EQ(formatted, c.expected) << c.source;
    EXPECT_EQ(dump_text(lex_or_fail(formatted).tokens), dump_text(in.tokens)) << c.source;
  }
}

}  // namespace
