#include "diagnostics/error.h"

#include <gtest/gtest.h>

#include <thread>

#include "diagnostics/lex.h"
#include "test_support.h"
#include "tokens/quote_string.h"
#include "tools/lib/printer.h"

namespace {

using vantor::MacroError;
using vantor::TokenStream;
using vantor::testing::dump;
using vantor::testing::lex_or_fail;

TEST(MacroError, RendersEightTreesWithStartOnThePathAndEndOnTheGroup) {
  vantor::testing::Lexed in = lex_or_fail("fn main(x: u8) {}");
  MacroError e = MacroError::spanning(in.tokens, "the main function cannot accept arguments");
  EXPECT_EQ(dump(e, in.map), "1:1-1:18 the main function cannot accept arguments");
  TokenStream out = e.render();
  EXPECT_EQ(
      dump(out, in.map),
      ":~@1:1-1:3 :@1:1-1:3 core@1:1-1:3 :~@1:1-1:3 :@1:1-1:3 compile_error@1:1-1:3 !@1:1-1:3 "
      "{\"the main function cannot accept arguments\"@1:16-1:18}@1:16-1:18");
  EXPECT_EQ(vantor::print(out),
            ":: core :: compile_error ! { \"the main function cannot accept arguments\" }");
  // Both delimiters carry the whole span of the last input tree, here 1:16-1:18, and not
  // one-column spans of their own.
  const vantor::TokenTree& group = out[7];
  EXPECT_EQ(group.span_open(), in.tokens.back().span());
  EXPECT_EQ(group.span_close(), in.tokens.back().span());
}

TEST(MacroError, SpanningTakesFirstAndLastTopLevelTree) {
  struct Case {
    const char* source;
    const char* expected;
  };
  // An empty stream has no tree to point at, so the error falls back to the call site. `#![test]`
  // is three trees, and the range runs from `#` at column 1 to the end of the bracket group,
  // exclusive column 9.
  for (Case c : {Case{"", "call-site m"}, Case{"main", "1:1-1:5 m"}, Case{"#[test]", "1:1-1:8 m"},
                 Case{"#![test]", "1:1-1:9 m"}, Case{"flavor = \"x\"", "1:1-1:13 m"},
                 Case{"a::b", "1:1-1:5 m"}}) {
    vantor::testing::Lexed in = lex_or_fail(c.source);
    EXPECT_EQ(dump(MacroError::spanning(in.tokens, "m"), in.map), c.expected) << c.source;
  }
  vantor::testing::Lexed in = lex_or_fail("#[test]");
  MacroError attr = MacroError::spanning(in.tokens, "m");
  EXPECT_EQ(attr.start(), in.tokens[0].span());
  EXPECT_EQ(attr.end(), in.tokens[1].span());  // the whole bracket group
  MacroError one = MacroError::spanning(in.tokens[1], "m");
  EXPECT_EQ(one.start(), in.tokens[1].span());
  EXPECT_EQ(one.end(), in.tokens[1].span());
}

TEST(MacroError, MessageTextSurvivesAsTheLiteralValue) {
  // Lexing the rendered literal and reading its value back must give the text exactly.
  for (std::string text :
       {std::string("say \"hi\""), std::string("back\\slash \\n"), std::string("two\nlines\r\ttab"),
        std::string("nul \0 del \x7f", 11), std::string("Unicode: é 日本 🎉")}) {
    // The NUL case is built with an explicit length of 11, since a plain C string would end at the
    // `\0`.
    TokenStream out = MacroError::at(vantor::call_site, vantor::Text(text)).render();
    std::string literal(out[7].stream()[0].text());
    EXPECT_EQ(literal, vantor::quote_string(text));
    // The printed error lexes back to the same literal, and its escapes decode to the text.
    vantor::testing::Lexed again = lex_or_fail(vantor::print(out));
    EXPECT_EQ(again.tokens[7].stream()[0].text(), literal);
    std::string value;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
      char c = literal[i];
      if (c != '\\') {
        value.push_back(c);
        continue;
      }
      char e = literal[++i];
      if (e == 'x') {
        value.push_back(static_cast<char>(std::stoi(literal.substr(i + 1, 2), nullptr, 16)));
        i += 2;
        continue;
      }
      value.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == '0' ? '\0' : e);
    }
    EXPECT_EQ(value, text);
  }
}

TEST(MacroError, TokenStreamWithErrorAppendsAfterExistingTrees) {
  vantor::testing::Lexed in = lex_or_fail("fn f() {}");
  MacroError e = MacroError::at(in.tokens[1].span(), "bad");
  TokenStream alone = vantor::token_stream_with_error(TokenStream{}, e);
  EXPECT_EQ(dump(alone, in.map), dump(e.render(), in.map));
  TokenStream both = vantor::token_stream_with_error(in.tokens, e);
  ASSERT_EQ(both.size(), in.tokens.size() + 8);
  EXPECT_EQ(dump(both, in.map), dump(in.tokens, in.map) + " " + dump(e.render(), in.map));
}

TEST(MacroError, RenderedOnAnotherThreadFallsBackToTheCallSite) {
  vantor::testing::Lexed in = lex_or_fail("x y");
  MacroError e = MacroError::spanning(in.tokens, "m");
  TokenStream there;
  // join() finishes the write to `there` before the checks below read it.
  std::thread([&] { there = e.render(); }).join();
  ASSERT_EQ(there.size(), 8u);
  for (const vantor::TokenTree& t : there) EXPECT_EQ(t.span(), vantor::call_site);
  // The loop visits top-level trees only, so the literal inside the group needs its own check.
  EXPECT_EQ(there[7].stream()[0].span(), vantor::call_site);
  // On its own thread it keeps its spans.
  EXPECT_EQ(e.render()[0].span(), in.tokens[0].span());
  EXPECT_EQ(e.render()[7].span(), in.tokens[1].span());
}

TEST(MacroError, TextIsTheFirstMessageAlone) {
  MacroError e = MacroError::at(vantor::Span{3}, "exactly this");
  EXPECT_EQ(e.text(), "exactly this");
  MacroError copy = e;
  EXPECT_EQ(copy.text(), "exactly this");
  EXPECT_EQ(copy.start(), vantor::Span{3});
}

}  // namespace
