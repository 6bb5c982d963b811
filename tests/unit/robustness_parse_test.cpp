// Inputs that once made the parser or the lexer misbehave: each must end in a result or a clear
// error, quickly and within the stack.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "entry/front_ends.h"
#include "select/clean_pattern.h"
#include "syntax/expr.h"
#include "syntax/parse.h"
#include "test_support.h"
#include "tools/lib/printer.h"
#include "tools/lib/rules.h"

namespace {

using namespace vantor;
using namespace vantor::testing;

TokenStream nest_invisible(TokenStream inner, size_t levels) {
  for (size_t i = 0; i < levels; ++i) {
    TokenStream outer;
    outer.push(TokenTree::group(Delimiter::None, std::move(inner), Span{1}));
    inner = std::move(outer);
  }
  return inner;
}

// An invisible group that is no whole expression is read through; nested ones must not make the
// parser try every level again for every enclosing level: that took 2^depth attempts, so with
// the fault this test never ends.
TEST(RobustParse, NestedInvisibleGroupsThatAreNoWholeExpression) {
  struct Case {
    const char* inside;  // what the innermost group holds
    const char* after;   // what follows the outermost group
    bool parses;
  };
  const Case cases[] = {
      {"a +", "b", true},  // read through: `a + b`
      {"a b", "", false},  // never one expression
      {"1 ,", "", false},
  };
  for (const Case& c : cases) {
    TokenStream tokens = nest_invisible(lex_or_fail(c.inside).tokens, 200);
    tokens.append(lex_or_fail(c.after).tokens);
    auto e = syntax::parse_all(tokens, syntax::parse_expr);
    EXPECT_EQ(e.ok(), c.parses) << c.inside;
  }
}

// One-element tuples, each visited by the cleaner: `((ref x,),)`.
std::string nested_pattern(size_t depth, const char* binding) {
  std::string text(depth, '(');
  text += binding;
  for (size_t i = 0; i < depth; ++i) text += ",)";
  return text;
}

// Within the depth bound a nested pattern is cleaned; past it the cleaner answers one error at
// the user's tokens instead of handing back a pattern that keeps its `ref` and that the
// compiler itself may overflow its stack on.
TEST(RobustParse, PatternCleanerOnDeepPatterns) {
  Lexed fits = lex_or_fail(nested_pattern(syntax::max_depth - 2, "ref mut x"));
  EXPECT_EQ(print(select::clean_pattern_macro(fits.tokens)),
            print(lex_or_fail(nested_pattern(syntax::max_depth - 2, "x")).tokens));
  for (size_t depth : {size_t{syntax::max_depth + 1}, size_t{10000}}) {
    Lexed deep = lex_or_fail(nested_pattern(depth, "ref x"));
    TokenStream out = select::clean_pattern_macro(deep.tokens);
    ASSERT_EQ(out.size(), 8u) << depth;
    EXPECT_EQ(print(out[7].stream()), "\"nesting is too deep for this macro\"");
    // At the first group past the bound: inside the user's pattern.
    std::string at = "1:" + std::to_string(syntax::max_depth + 1) + "-";
    EXPECT_EQ(describe(out[0].span(), deep.map).substr(0, at.size()), at);
  }
}

std::string repeat(const char* piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The compiler parses an item before the attribute gets it, and it accepts parameter types and
// patterns nested far deeper than any rule recurses: such a function still expands, its
// signature handed back as received. A fault of the item's shape is still reported.
TEST(RobustParse, DeepParameterTypesAndPatternsStillExpand) {
  const size_t deep = 4 * syntax::max_depth;
  struct Case {
    std::string item;
    const char* error;  // the expected error, or null for a clean expansion
  };
  const Case cases[] = {
      {"async fn f(x: " + repeat("&", deep) + "u8, y: u8) {}", nullptr},
      {"async fn f(x: " + repeat("(", deep) + "u8" + repeat(")", deep) + ") {}", nullptr},
      {"async fn f(x: HashMap<" + repeat("(", deep) + "u8" + repeat(")", deep) +
           ", Box<dyn Fn(u8) -> u8>>, y: u8) {}",
       nullptr},
      {"async fn f(" + repeat("(", deep) + "x" + repeat(")", deep) + ": u8) {}", nullptr},
      {"async fn f(a::B(" + repeat("(", deep) + "x" + repeat(")", deep) + "): a::B) {}", nullptr},
      {"async fn f(&self, x: " + repeat("&", deep) + "u8) -> " + repeat("&", deep) +
           "u8 where u8: Copy {}",
       nullptr},
      {"async fn f(x: " + repeat("&", deep) + "u8) -> u8;", "expected curly braces"},
  };
  for (const Case& c : cases) {
    Lexed item = lex_or_fail(c.item);
    auto args = lex("flavor = \"current_thread\"", call_site);
    TokenStream out = entry::main(*args, item.tokens, true);
    bool has_error = out.size() >= 8 && out[out.size() - 3].is_ident("compile_error");
    if (c.error) {
      ASSERT_TRUE(has_error) << c.item.substr(0, 40);
      EXPECT_NE(print(out.back().stream()).find(c.error), std::string::npos)
          << print(out.back().stream());
      continue;
    }
    EXPECT_FALSE(has_error) << c.item.substr(0, 40) << ": "
                            << print(out).substr(print(out).size() - 200);
    // The signature comes back whole, without `async`.
    std::string text = print(out);
    std::string signature = print(item.tokens);
    signature = signature.substr(std::string("async ").size(), signature.rfind('{') - 6);
    EXPECT_NE(text.find(signature), std::string::npos) << c.item.substr(0, 40);
    EXPECT_EQ(text.find("async fn"), std::string::npos) << c.item.substr(0, 40);
  }
}

// A raw-string prefix at the very end of the text: the error once ended past the text, and
// placing it read beyond the buffer.
TEST(RobustLex, ErrorsAtTheEndOfTheTextStayInsideIt) {
  for (const char* text : {"r#", "x r#", "br##", "cr#", "//! doc\n r#"}) {
    // In a buffer of exactly the text's size, so that the address sanitizer sees a read past it.
    std::string_view source(text);
    std::unique_ptr<char[]> exact(new char[source.size()]);
    std::memcpy(exact.get(), source.data(), source.size());
    SourceMap map;
    auto lexed = lex(std::string_view(exact.get(), source.size()), map);
    ASSERT_FALSE(lexed.ok()) << text;
    std::string where = dump(lexed.error(), map);
    std::string last_line = std::string(text).substr(std::string(text).rfind('\n') + 1);
    std::string end = ":" + std::to_string(last_line.size() + 1) + " ";
    EXPECT_NE(where.find(end), std::string::npos) << text << ": " << where;
  }
}

// Tokens that print as `#!` at the start of the text must not read back as a shebang line.
TEST(RobustLex, PrintedTokensStartingWithHashBangLexBack) {
  for (const char* text : {" #!o", " #! x y", "#![inner]", " #!\n[a]", " #!"}) {
    Lexed in = lex_or_fail(text);
    for (const std::string& printed : {print(in.tokens), format(in.tokens)}) {
      auto again = lex(printed, call_site);
      ASSERT_TRUE(again.ok()) << printed;
      EXPECT_EQ(dump_text(*again), dump_text(in.tokens)) << printed;
    }
  }
}

}  // namespace
