// Inputs that once made the parser or the lexer misbehave: each must end in a result or a clear
// error, quickly and within the stack.
#include <string>

#include "syntax/expr.h"
#include "syntax/parse.h"
#include "test_support.h"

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

}  // namespace
