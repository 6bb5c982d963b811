/*
 * Checks how template text with `$` holes becomes a token stream: punctuation spacing, spans, hole
 * filling, repetition, literals, reading at compile time, and faults. Token text and spacing are
 * compared through dump_text, where `~` after a mark stands for Joint spacing. That form shows no
 * spans, so span checks use dump or span() instead. The tests share only the constant tmpl and
 * keep no state between them, so they can run in any order.
 */
#include "syntax/quote.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "tools/lib/quote_text.h"
#include "tools/lib/rules.h"

namespace {

using vantor::Span;
using vantor::TokenStream;
using vantor::TokenTree;
using vantor::testing::dump;
using vantor::testing::dump_text;
using vantor::testing::lex_or_fail;
using namespace vantor::syntax;

// Differs from the handles 1 to 3 given to list pieces and from the spans of lexed text, so a
// token's span tells whether it came from the template or from a hole.
constexpr Span tmpl{900};

TEST(Quote, PathsAndShiftsAreJointPairsEverythingElseAlone) {
  // Marks written together pair up while those split by a space do not: `>>` gives `>~ >`, but the
  // `>` after the space stays Alone, and `- >` never becomes an arrow.
  TokenStream out =
      quote(tmpl, "::core::mem::drop :: < Vec < Vec < u8 >> > ( x ) ; a - > b = > c & & d", {});
  EXPECT_EQ(dump_text(out),
            ":~ : core :~ : mem :~ : drop :~ : < Vec < Vec < u8 >~ > > (x) ; a - > b = > c & & d");
}

TEST(Quote, TemplateTokensAndGroupsCarryTheGivenSpan) {
  TokenStream out = quote(tmpl, "fn f ( a : [ u8 ; 4 ] ) { }", {});
  // Walks the tree with an explicit stack, so tokens inside groups are checked as well. The
  // pointers stay valid because `out` is not changed during the walk.
  std::vector<const TokenTree*> todo;
  for (const TokenTree& t : out) todo.push_back(&t);
  size_t seen = 0;
  while (!todo.empty()) {
    const TokenTree* t = todo.back();
    todo.pop_back();
    ++seen;
    EXPECT_EQ(t->span(), tmpl);
    EXPECT_EQ(t->span_open(), tmpl);
    EXPECT_EQ(t->span_close(), tmpl);
    if (t->is_group()) {
      for (const TokenTree& inner : t->stream()) todo.push_back(&inner);
    }
  }
  // Four tokens at the top level, three in the parentheses and three in the brackets make ten.
  // Without this count, a stream that lost tokens would still pass the loop.
  EXPECT_EQ(seen, 10u);
}

// Gives hole() a type that only offers to_tokens, next to the TokenStream and TokenTree values
// passed in the same test.
struct Element {
  TokenStream tokens;
  void to_tokens(TokenStream& out) const { out.append(tokens); }
};

TEST(Quote, HolesKeepTheirOwnSpansInsideAndOutsideGroups) {
  vantor::testing::Lexed user = lex_or_fail("body ( ) . await\nT");
  // Leaves out the last token, `T` on the second line, which becomes the type hole instead. Both
  // holes thus carry real source positions that differ.
  TokenStream body(vantor::Vec<TokenTree>(user.tokens.begin(), user.tokens.end() - 1));
  Element ty{TokenStream({user.tokens.back()})};
  TokenStream out = quote(
      tmpl, "let $name : $ty = { $body } ; f ( $n , $flag , &$tree )",
      {hole_ident("name", "value", vantor::call_site), hole("ty", ty), hole("body", body),
       hole_usize("n", 4, user.tokens[0].span()), hole_bool("flag", false, user.tokens[2].span()),
       hole("tree", TokenTree::ident("t", vantor::call_site))});
  EXPECT_EQ(dump_text(out), "let value : T = {body () . await} ; f (4usize , false , & t)");
  // Spans: interpolated tokens keep theirs (lexed ones map to line:column), template ones
  // are handle 900, which the map does not know ("?").
  EXPECT_EQ(dump(out, user.map),
            "let@? value@call-site :@? T@2:1 =@? {body@1:1-1:5 ()@1:6-1:9 .@1:10 "
            "await@1:12-1:17}@? ;@? f@? (4usize@1:1-1:5 ,@? false@1:10 ,@? &@? t@call-site)@?");
}

TEST(Quote, RepetitionWithAndWithoutSeparator) {
  // Each piece has its own span, so a later check can tell which list element a repeated token
  // came from.
  vantor::Vec<TokenStream> names = {quote(Span{1}, "a", {}), quote(Span{2}, "b", {}),
                                    quote(Span{3}, "c", {})};
  vantor::Vec<TokenStream> types = {quote(Span{1}, "u8", {}), quote(Span{2}, "u16", {}),
                                    quote(Span{3}, "u32", {})};
  // The third repetition mixes a list with the single-valued hole `$one`, whose `x` is repeated in
  // each round, and shows that `|` works as a separator like `,`.
  TokenStream sep =
      quote(tmpl, "S { $( $name : $ty ),* } $( $name )* [ $( $name ; $one )|* ]",
            {hole_list("name", names), hole_list("ty", types), hole_ident("one", "x", tmpl)});
  EXPECT_EQ(dump_text(sep), "S {a : u8 , b : u16 , c : u32} a b c [a ; x | b ; x | c ; x]");
  // Index 3 in the braces follows `a : u8`, so it is the first separator. It must be Alone, as it
  // does not join the name after it.
  EXPECT_EQ(sep[1].stream()[3].punct_char(), ',');
  EXPECT_EQ(sep[1].stream()[3].spacing(), vantor::Spacing::Alone);

  // Groups inside a repetition get the hole values of their repetition.
  TokenStream nested = quote(tmpl, "$( f ( [ $name ] , $ty ) ; )*",
                             {hole_list("name", names), hole_list("ty", types)});
  EXPECT_EQ(dump_text(nested), "f ([a] , u8) ; f ([b] , u16) ; f ([c] , u32) ;");
  EXPECT_EQ(nested[1].span(), tmpl);
  // The path goes from the parenthesis group to the bracket group to `a`, which keeps span 1 while
  // the group around it has the template's span.
  EXPECT_EQ(nested[1].stream()[0].stream()[0].span(), Span{1});

  // An empty list gives no rounds and no separator, leaving the parentheses empty.
  TokenStream none =
      quote(tmpl, "( $( $name ),* )", {hole_list("name", vantor::Vec<TokenStream>{})});
  EXPECT_EQ(dump_text(none), "()");
}

TEST(Quote, NumbersStringsAndLifetimesAreSpelledAsTheCompilerLexesThem) {
  // A word starting with a digit is a literal; a string literal may hold an escaped quote and
  // delimiters, which stay inside it; a lifetime's quote is Joint to its name.
  TokenStream out = quote(tmpl, "& ' a 0 , 1usize \"x \\\" ( y\" ( ' b )", {});
  // Stops the test here on a wrong count, because the checks below index up to 7.
  ASSERT_EQ(out.size(), 8u);
  EXPECT_TRUE(out[1].is_punct('\''));
  EXPECT_EQ(out[1].spacing(), vantor::Spacing::Joint);
  EXPECT_TRUE(out[2].is_ident("a"));
  EXPECT_TRUE(out[3].is_literal());
  EXPECT_EQ(out[3].text(), "0");
  EXPECT_TRUE(out[5].is_literal());
  EXPECT_EQ(out[5].text(), "1usize");
  EXPECT_TRUE(out[6].is_literal());
  EXPECT_EQ(out[6].text(), "\"x \\\" ( y\"");
  ASSERT_TRUE(out[7].is_group(vantor::Delimiter::Parenthesis));
  EXPECT_EQ(out[7].stream().size(), 2u);
  // The template writes `' a` with a space and the lexed source writes `'a`, yet both must give
  // the same tokens and spacing.
  EXPECT_EQ(dump_text(out), dump_text(lex_or_fail("& 'a 0 , 1usize \"x \\\" ( y\" ('b)").tokens));
}

TEST(Quote, TemplatesReadWhileCompilingBuildWhatTheirTextBuilds) {
  static constexpr auto read = quote_template("a :: b ( $x ) $( $y ),*");
  // The ten steps are `a`, two colons, `b`, the opening at 4, `$x`, the closing at 6, the
  // repetition at 7, `$y` and its end at 9. An `end` is therefore the index of the matching last
  // step, and a wrong reading fails the build.
  static_assert(read.count == 10);
  static_assert(read.steps[1].joint && !read.steps[2].joint);
  static_assert(read.steps[4].kind == QuoteStep::Kind::Open && read.steps[4].end == 6);
  static_assert(read.steps[7].kind == QuoteStep::Kind::Repeat && read.steps[7].end == 9);
  static_assert(read.steps[7].ch == ',');
  vantor::Vec<TokenStream> ys = {quote(Span{1}, "p", {}), quote(Span{2}, "q", {})};
  TokenStream early = quote(tmpl, read, {hole_ident("x", "v", tmpl), hole_list("y", ys)});
  // The same text passed as a string_view must build the same tokens as the template read above.
  TokenStream late = quote(tmpl, std::string_view("a :: b ( $x ) $( $y ),*"),
                           {hole_ident("x", "v", tmpl), hole_list("y", ys)});
  EXPECT_EQ(dump_text(early), "a :~ : b (v) p , q");
  EXPECT_EQ(dump_text(early), dump_text(late));
}

// The reader's kind of every byte, against the classes spelled out here; all others are Other.
TEST(Quote, EveryByteIsClassifiedAsTheReaderNeeds) {
  using quote_detail::char_kind;
  using quote_detail::CharKind;
  struct Class {
    CharKind kind;
    std::string_view chars;
  };
  // The classes must not overlap, since the loop below keeps the last match. Tab, backslash and
  // backtick are in none of them and so are expected to be Other.
  const Class classes[] = {
      {CharKind::Space, " \n"},
      {CharKind::Word, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_"},
      {CharKind::Digit, "0123456789"},
      {CharKind::Punct, "!#%&'*+,-./:;<=>?@^|~"},
      {CharKind::Open, "([{"},
      {CharKind::Close, ")]}"},
      {CharKind::Quote, "\""},
      {CharKind::Hole, "$"},
  };
  for (int code = 0; code < 256; ++code) {
    // Where char is signed, codes from 128 up become negative here, so char_kind is also tried
    // with negative values.
    const char c = static_cast<char>(code);
    CharKind expected = CharKind::Other;
    for (const Class& k : classes)
      if (k.chars.find(c) != std::string_view::npos) expected = k.kind;
    EXPECT_EQ(static_cast<int>(char_kind(c)), static_cast<int>(expected)) << "code " << code;
  }
}

// A faulty quotation gives its fault as one compile error at its span, in place of its tokens.
TEST(Quote, TemplateFaultsComeBackAsInternalCompileErrors) {
  struct Case {
    const char* text;
    std::initializer_list<Hole> holes;
    const char* fault;
  };
  // Positions in the messages are byte offsets from 0: in `( a ]` the wrong closer is at 4, and in
  // `$( $x ),` the parenthesis that lacks its `*` is at 6.
  const Case cases[] = {
      {"a $missing", {}, "unknown hole $missing"},
      {"\"open", {}, "unterminated string at 0"},
      {"( a ]", {}, "unbalanced delimiters at 4"},
      {"a ` b", {}, "unexpected character at 2"},
      {"$( $x ),", {hole_list("x", {TokenStream{}})}, "repetition without `*` at 6"},
      {"$x", {hole_list("x", {TokenStream{}})}, "list hole outside a repetition: $x"},
      {"$( $x $y )*",
       {hole_list("x", {TokenStream{}}), hole_list("y", {TokenStream{}, TokenStream{}})},
       "lists of different lengths repeated together"},
  };
  for (const Case& c : cases) {
    TokenStream out = quote(tmpl, std::string_view(c.text), c.holes);
    const std::string message = std::string("vantor-macros internal error: quote: ") + c.fault +
                                " in template `" + c.text + "`";
    EXPECT_EQ(dump_text(out), dump_text(vantor::MacroError::at(tmpl, message.c_str()).render()))
        << c.text;
  }
}

}  // namespace
