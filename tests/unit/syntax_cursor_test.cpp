// The parse cursor: composite punctuation, groups, errors, invisible groups, depth and steps.
#include <gtest/gtest.h>

#include "syntax/parse.h"
#include "syntax/type.h"
#include "test_support.h"
#include "tools/lib/rules.h"

namespace vantor::syntax {
namespace {

using testing::dump;
using testing::dump_text;
using testing::lex_or_fail;
using testing::Lexed;

TEST(SyntaxCursor, CompositePunctuationNeedsJointSpacing) {
  Lexed lexed = lex_or_fail(": : :: >>= ->");
  ParseState state;
  ParseStream in(state, lexed.tokens);
  EXPECT_FALSE(in.peek_punct("::"));  // two `:` written apart
  EXPECT_TRUE(in.peek_punct(":"));
  in.next_tree();
  in.next_tree();
  EXPECT_TRUE(in.peek_punct("::"));
  ASSERT_TRUE(in.expect_punct("::").ok());
  // `>>=` read as one operator, or one `>` at a time where the grammar needs half of it.
  EXPECT_TRUE(in.peek_punct(">>="));
  EXPECT_TRUE(in.peek_punct(">>"));
  ParseStream before_half = in.fork();
  ASSERT_TRUE(in.expect_punct(">").ok());
  EXPECT_EQ(dump_text(in.tokens_since(before_half)), ">~");
  EXPECT_TRUE(in.peek_punct(">="));
  in.next_tree();
  in.next_tree();
  ParseStream before_arrow = in.fork();
  ASSERT_TRUE(in.expect_punct("->").ok());
  EXPECT_EQ(in.tokens_since(before_arrow).size(), 2u);
  EXPECT_TRUE(in.is_empty());
}

TEST(SyntaxCursor, SharedPredicatesTellAPunctFromTheLongerOperators) {
  using Predicate = bool (*)(const ParseStream&, size_t);
  struct Case {
    const char* source;
    Predicate predicate;
    size_t n;
    bool expected;
  };
  const Case cases[] = {
      {":", peek_single_colon, 0, true},
      {": :", peek_single_colon, 0, true},
      {"::", peek_single_colon, 0, false},
      {"x :: y", peek_single_colon, 1, false},
      {"x : y", peek_single_colon, 1, true},
      {"=", peek_single_eq, 0, true},
      {"= =", peek_single_eq, 0, true},
      {"= >", peek_single_eq, 0, true},
      {"==", peek_single_eq, 0, false},
      {"=>", peek_single_eq, 0, false},
      {"x => y", peek_single_eq, 1, false},
      {"+", peek_single_plus, 0, true},
      {"+=", peek_single_plus, 0, false},
      {"|", peek_single_bar, 0, true},
      {"||", peek_single_bar, 0, false},
      {"|=", peek_single_bar, 0, false},
      {"<", peek_open_angle, 0, true},
      {"<<", peek_open_angle, 0, true},  // `<<T as Tr>::X>`: the first `<` opens
      {"<=", peek_open_angle, 0, false},
      {"<-", peek_open_angle, 0, false},
      {"< =", peek_open_angle, 0, true},
      {"!()", peek_macro_bang, 0, true},
      {"![]", peek_macro_bang, 0, true},
      {"!{}", peek_macro_bang, 0, true},
      {"m !()", peek_macro_bang, 1, true},
      {"! x", peek_macro_bang, 0, false},
      {"!= ()", peek_macro_bang, 0, false},
      {"!", peek_macro_bang, 0, false},
      {"", peek_single_colon, 0, false},
      {"", peek_single_eq, 0, false},
      {"", peek_open_angle, 0, false},
  };
  for (const Case& c : cases) {
    Lexed lexed = lex_or_fail(c.source);
    ParseState state;
    ParseStream in(state, lexed.tokens);
    EXPECT_EQ(c.predicate(in, c.n), c.expected) << "`" << c.source << "` at " << c.n;
  }
}

TEST(SyntaxCursor, GroupsAndTheirMessages) {
  Lexed lexed = lex_or_fail("(a) [b] x");
  ParseState state;
  ParseStream in(state, lexed.tokens);
  ParseStream ahead = in.fork();
  auto brace = parse_group(ahead, Delimiter::Brace);
  ASSERT_FALSE(brace.ok());
  EXPECT_EQ(dump(brace.error(), lexed.map), "1:1-1:4 expected curly braces");
  auto bracket = parse_group(ahead, Delimiter::Bracket);
  EXPECT_EQ(dump(bracket.error(), lexed.map), "1:1-1:4 expected square brackets");
  auto paren = parse_group(in, Delimiter::Parenthesis);
  ASSERT_TRUE(paren.ok());
  EXPECT_TRUE(paren->peek_ident());
  // Inside a group, the end of input sits at the closing delimiter.
  paren->next_tree();
  Status missing = paren->expect_punct(",");
  EXPECT_EQ(dump(missing.error(), lexed.map), "1:3-1:4 unexpected end of input, expected `,`");
  auto brackets = parse_group(in, Delimiter::Bracket);
  ASSERT_TRUE(brackets.ok());
  EXPECT_EQ(dump(brackets->finish().error(), lexed.map), "1:6-1:7 unexpected token");
  ahead = in.fork();
  auto parens = parse_group(ahead, Delimiter::Parenthesis);
  EXPECT_EQ(dump(parens.error(), lexed.map), "1:9-1:10 expected parentheses");
  in.next_tree();
  // At the top level, the end of input is the call site.
  TokenTree name;
  Status end = in.take_ident(name);
  EXPECT_EQ(dump(end.error(), lexed.map), "call-site unexpected end of input, expected identifier");
}

TEST(SyntaxCursor, LookaheadNamesEveryAlternative) {
  Lexed lexed = lex_or_fail("1");
  ParseState state;
  ParseStream in(state, lexed.tokens);
  Lookahead one(in);
  one.peek_ident();
  EXPECT_EQ(dump(one.error(), lexed.map), "1:1-1:2 expected identifier");
  Lookahead two(in);
  two.peek_punct(",");
  two.peek_punct(">");
  EXPECT_EQ(dump(two.error(), lexed.map), "1:1-1:2 expected `,` or `>`");
  Lookahead three(in);
  three.peek_keyword("fn");
  three.peek_lifetime();
  three.peek_group(Delimiter::Brace);
  three.peek_keyword("fn");  // recorded once
  EXPECT_EQ(dump(three.error(), lexed.map),
            "1:1-1:2 expected one of: `fn`, lifetime, curly braces");
  // An alternative that is there is not named; a `fn` keyword and a `fn` found by `check` are
  // told apart by their backticks.
  Lookahead seen(in);
  EXPECT_TRUE(seen.peek_literal());
  seen.check(false, "fn");
  seen.peek_keyword("fn");
  EXPECT_EQ(dump(seen.error(), lexed.map), "1:1-1:2 expected fn or `fn`");
  in.next_tree();
  Lookahead end(in);
  end.peek_ident();
  end.peek_literal();
  EXPECT_EQ(dump(end.error(), lexed.map),
            "call-site unexpected end of input, expected identifier or literal");
}

TEST(SyntaxCursor, IdentifiersKeywordsAndLifetimes) {
  Lexed lexed = lex_or_fail("r#fn fn _ Self 'a");
  ParseState state;
  ParseStream in(state, lexed.tokens);
  EXPECT_TRUE(in.peek_ident(0));   // a raw identifier
  EXPECT_FALSE(in.peek_ident(1));  // a keyword
  EXPECT_TRUE(in.peek_keyword("fn", 1));
  EXPECT_FALSE(in.peek_ident(2));  // `_`
  EXPECT_FALSE(in.peek_ident(3));  // `Self`
  EXPECT_TRUE(in.peek_lifetime(4));
  TokenStream apart(
      {TokenTree::punct('\'', Spacing::Alone, Span{1}), TokenTree::ident("a", Span{2})});
  ParseStream alone(state, apart);
  EXPECT_FALSE(alone.peek_lifetime());  // a `'` not joint to its name is no lifetime
}

TEST(SyntaxCursor, KeywordTableFindsEachKeywordAndNothingElse) {
  // The first and last of the table, each first letter's neighbours, and near misses.
  for (const char* word : {"Self", "_", "abstract", "as", "do", "dyn", "self", "super", "use",
                           "yield", "unsized", "where", "while", "async", "await"})
    EXPECT_TRUE(is_keyword(word)) << word;
  for (const char* word : {"", "doc", "d", "dynx", "Sel", "SELF", "a", "z", "zz", "__", "selfs",
                           "inline", "test", "ye", "\xc3\xa9"})
    EXPECT_FALSE(is_keyword(word)) << word;
}

// A rule that consumed an invisible group's last token has the whole group in its range.
TEST(SyntaxCursor, TokensSinceKeepsInvisibleGroupsWhole) {
  Lexed lexed = lex_or_fail("a b c");
  TokenStream stream;
  stream.push(TokenTree::group(Delimiter::None, TokenStream({lexed.tokens[0], lexed.tokens[1]}),
                               lexed.tokens[0].span()));
  stream.push(lexed.tokens[2]);
  ParseState state;
  ParseStream in(state, stream);
  ParseStream begin = in.fork();
  in.next_tree();
  EXPECT_EQ(dump_text(in.tokens_since(begin)), "a");  // part of the group: its tokens
  in.next_tree();
  EXPECT_EQ(dump_text(in.tokens_since(begin)), "«a b»");
  ParseStream after = in.fork();
  in.next_tree();
  EXPECT_EQ(dump_text(in.tokens_since(begin)), "«a b» c");
  EXPECT_EQ(dump_text(in.tokens_since(after)), "c");
  EXPECT_TRUE(in.is_empty());
}

std::string nested(std::string_view open, std::string_view leaf, std::string_view close, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += open;
  s += leaf;
  for (size_t i = 0; i < n; ++i) s += close;
  return s;
}

// Nesting past the bound is a clear error at the token where the bound was passed.
TEST(SyntaxCursor, DeepNestingEndsInTheDepthError) {
  struct Shape {
    std::string_view open, leaf, close;
    size_t width;  // characters of one `open`
  };
  const Shape shapes[] = {{"Vec<", "u8", ">", 4},
                          {"&", "T", "", 1},
                          {"(", "T", ")", 1},
                          {"[", "T", "]", 1},
                          {"*const ", "T", "", 7}};
  auto type_rule = [](ParseStream& in) { return parse_type(in); };
  for (const Shape& s : shapes) {
    Lexed ok = lex_or_fail(nested(s.open, s.leaf, s.close, max_depth - 1));
    EXPECT_TRUE(parse_all(ok.tokens, type_rule).ok()) << s.open;
    Lexed deep = lex_or_fail(nested(s.open, s.leaf, s.close, max_depth + 40));
    auto ty = parse_all(deep.tokens, type_rule);
    ASSERT_FALSE(ty.ok()) << s.open;
    std::string at = "1:" + std::to_string(max_depth * s.width + 1);
    EXPECT_EQ(dump(ty.error(), deep.map).substr(0, at.size() + 1), at + "-") << s.open;
    EXPECT_EQ(ty.error().text(), "nesting is too deep for this macro") << s.open;
  }
}

// Past the step bound a parse reads as used up, so that every loop ends, and the parse's owner
// reports an internal error in place of what the rules made.
TEST(SyntaxCursor, StepBoundEndsAStuckParseWithAnInternalError) {
  Lexed lexed = lex_or_fail("a b");
  ParseState state;
  ParseStream in(state, lexed.tokens);
  state.step_limit = state.steps + 2;
  in.step();
  in.step();
  EXPECT_FALSE(state.stuck);
  EXPECT_TRUE(in.peek_ident());
  in.step();
  EXPECT_TRUE(state.stuck);
  EXPECT_TRUE(in.is_empty());
  EXPECT_FALSE(in.peek_ident());
  EXPECT_EQ(in.next_tree(), nullptr);

  // A rule that loops without consuming anything.
  auto spin = [](ParseStream& s) -> Result<int> {
    while (!s.is_empty()) s.step();
    return 1;
  };
  auto spun = parse_all(lexed.tokens, spin);
  ASSERT_FALSE(spun.ok());
  EXPECT_EQ(std_string(spun.error().text().view()),
            "vantor-macros internal error: the syntax parser stopped advancing");
}

}  // namespace
}  // namespace vantor::syntax
