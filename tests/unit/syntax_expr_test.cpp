// Expressions: where each form ends, its kind, precedence and associativity, the struct-literal
// restriction, invisible groups, errors, and the depth bound.
#include <gtest/gtest.h>

#include <string>

#include "stack_probe.h"
#include "syntax/expr.h"
#include "syntax_rule_cases.h"
#include "tools/lib/rules.h"

namespace vantor::syntax {
namespace {

using testing::dump;
using testing::lex_or_fail;
using testing::Lexed;

// Wrapping the parse function in a lambda gives it a callable type that expect_cases can deduce as
// Rule and call again for each row.
auto expr = [](ParseStream& in) { return parse_expr(in); };
// The same wrapper for positions where a following brace must open a block and not a struct
// literal.
auto expr_no_struct = [](ParseStream& in) { return parse_expr_no_struct(in); };

// One table row. The kind is that of the outermost node, so `a + b * c` is listed as Binary
// whatever its operands are.
struct Case {
  const char* source;
  // Operators count one tree per character, a lifetime counts two, and a delimited group counts
  // one whatever it holds. `a <<= 1` is therefore 5, `break 'outer x` is 4 and `x.f(1, 2,)` is 4.
  size_t consumed;  // top-level trees the rule takes
  ExprKind kind;
};

// Runs a rule over the rows in [begin, end), giving each source first to the acceptance check with
// its tree count and then to a second parse whose result kind is compared. The rule may stop
// before the end of the source, so a row such as `a b` with a count of 1 is a valid acceptance.
template <class Rule>
void expect_cases(Rule rule, const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_RULE_ACCEPTS(rule, c->source, c->consumed);
    Lexed in = lex_or_fail(c->source);
    // A new state for each row keeps anything recorded during one parse from reaching the next.
    ParseState state;
    ParseStream stream(state, in.tokens);
    auto e = rule(stream);
    // A fatal assertion returns from this helper alone: the remaining rows are skipped, but the
    // calling test goes on. It also keeps the next line from reading a kind out of a failed
    // result.
    ASSERT_TRUE(e.ok()) << c->source;
    EXPECT_EQ(e->kind, c->kind) << c->source;
  }
}

// The count and the kind pin a row down together. In `a.b().c[0](1)?.await` the 11 trees are a,
// `.`, b, `()`, `.`, c, `[0]`, `(1)`, `?`, `.` and await, and the kind is Await because the last
// postfix form is the outermost node.
TEST(SyntaxExpr, ReadsEveryFormAndStopsWhereItEnds) {
  // Kinds also settle binding strength: `-x as u8` is a Cast, so the minus belongs to the operand,
  // and `x = a..b + 1` is an Assign that takes all 8 trees. When adding a row, count the trees up
  // to the point where the rule stops and leave out whatever follows.
  const Case cases[] = {
      // literals, paths, generics only after `::<`
      {"1", 1, ExprKind::Lit},
      {"\"s\"", 1, ExprKind::Lit},
      {"true", 1, ExprKind::Lit},
      {"-1", 2, ExprKind::Unary},
      {"a::b", 4, ExprKind::Path},
      {"a < b", 3, ExprKind::Binary},
      {"a::<b>()", 7, ExprKind::Call},
      {"Vec::<u8>::new()", 10, ExprKind::Call},
      {"<T as Tr>::f", 8, ExprKind::Path},
      {"_", 1, ExprKind::Infer},
      // postfix
      {"a.b.c", 5, ExprKind::Field},
      {"t.0", 3, ExprKind::Field},
      {"x.f(1, 2,)", 4, ExprKind::MethodCall},
      {"it.collect::<Vec<_>>()", 12, ExprKind::MethodCall},
      {"f(x)?", 3, ExprKind::Try},
      {"fut.await", 3, ExprKind::Await},
      {"v[i + 1]", 2, ExprKind::Index},
      {"a.b().c[0](1)?.await", 11, ExprKind::Await},
      // prefix
      {"!x", 2, ExprKind::Unary},
      {"*p", 2, ExprKind::Unary},
      {"&x", 2, ExprKind::Reference},
      {"&mut x", 3, ExprKind::Reference},
      {"&&x", 3, ExprKind::Reference},
      {"&raw const x", 4, ExprKind::RawAddr},
      {"&raw mut x", 4, ExprKind::RawAddr},
      {"&raw", 2, ExprKind::Reference},  // `raw` alone is a name
      // binary, casts, assignment, ranges
      {"a + b * c", 5, ExprKind::Binary},
      {"x as u8 as u16", 5, ExprKind::Cast},
      {"-x as u8", 4, ExprKind::Cast},
      {"a << b >> c", 7, ExprKind::Binary},
      {"a & b ^ c | d", 7, ExprKind::Binary},
      {"a && b || c", 7, ExprKind::Binary},
      {"a == b && c != d", 10, ExprKind::Binary},
      {"a <= b", 4, ExprKind::Binary},
      {"a = b = c", 5, ExprKind::Assign},
      {"a += 1", 4, ExprKind::Assign},
      {"a <<= 1", 5, ExprKind::Assign},
      {"_ = f()", 4, ExprKind::Assign},
      {"a..b", 4, ExprKind::Range},
      {"a..=b", 5, ExprKind::Range},
      {"a..", 3, ExprKind::Range},
      {"..b", 3, ExprKind::Range},
      {"..", 2, ExprKind::Range},
      {"x = a..b + 1", 8, ExprKind::Assign},
      // closures
      {"|a, b: u8| a + b", 10, ExprKind::Closure},
      {"|| 1", 3, ExprKind::Closure},
      {"move |x| x", 5, ExprKind::Closure},
      {"async move |x| x", 6, ExprKind::Closure},
      {"|| -> T { 1 }", 6, ExprKind::Closure},
      {"|(a, b), [c, ..]| c", 6, ExprKind::Closure},
      // jumps
      {"return", 1, ExprKind::Return},
      {"return a + b", 4, ExprKind::Return},
      {"break 'outer x", 4, ExprKind::Break},
      {"break", 1, ExprKind::Break},
      {"continue 'l", 3, ExprKind::Continue},
      // blocks and control flow
      {"{ a; b }", 1, ExprKind::Block},
      {"'a: loop { break 'a; }", 5, ExprKind::Loop},
      {"'b: { 1 }", 4, ExprKind::Block},
      {"if a { 1 } else if let Some(x) = y { 2 } else { 3 }", 13, ExprKind::If},
      {"if x == S {} else {}", 8, ExprKind::If},  // the brace is the block
      {"if (S {}) == x {}", 6, ExprKind::If},
      {"match x { _ => 1 }", 3, ExprKind::Match},
      {"match S { a: 1 }", 3, ExprKind::Match},  // `S` is the scrutinee, the brace the arms
      {"while let Some(x) = it.next() {}", 10, ExprKind::While},
      {"'l: while a < b {}", 8, ExprKind::While},
      {"for (i, x) in v.iter().enumerate() {}", 11, ExprKind::ForLoop},
      {"for i in 0.. {}", 7, ExprKind::ForLoop},
      {"loop {}", 2, ExprKind::Loop},
      {"unsafe { f() }", 2, ExprKind::Unsafe},
      {"async {}", 2, ExprKind::Async},
      {"async move { x }", 3, ExprKind::Async},
      {"const { 1 + 2 }", 2, ExprKind::Const},
      {"if let A | B = x && y {}", 11, ExprKind::If},
      {"let Some(x) = y", 5, ExprKind::Let},
      // groups, macros, struct literals
      {"()", 1, ExprKind::Tuple},
      {"(a,)", 1, ExprKind::Tuple},
      {"(a, b)", 1, ExprKind::Tuple},
      {"(a)", 1, ExprKind::Paren},
      {"[a, b]", 1, ExprKind::Array},
      {"[0u8; 4]", 1, ExprKind::Array},
      {"[]", 1, ExprKind::Array},
      {"m!(a b)", 3, ExprKind::Macro},
      {"std::vec![1]", 6, ExprKind::Macro},
      {"m! {}", 3, ExprKind::Macro},
      {"a != b", 4, ExprKind::Binary},
      {"S { a, b: 1, ..base }", 2, ExprKind::Struct},
      {"S { 0: x }", 2, ExprKind::Struct},
      {"a::S {}", 5, ExprKind::Struct},
      {"#[cfg(x)] f()", 4, ExprKind::Call},
      // where an expression ends: `,`, `;`, `=>`, a stray token
      {"f(a), b", 2, ExprKind::Call},
      {"a; b", 1, ExprKind::Path},
      {"x => y", 1, ExprKind::Path},
      {"a b", 1, ExprKind::Path},
  };
  // Passing a pointer pair lets one helper serve tables of different lengths.
  expect_cases(expr, std::begin(cases), std::end(cases));
}

// The trailing `{}` stays unread at top level, as it would when it is the body of an `if` or a
// `match`. The restriction reaches into operands, range ends, `return` values and closure bodies,
// and ends at a delimiter.
TEST(SyntaxExpr, NoStructLiteralAtTheTopLevelWhereABlockFollows) {
  // `x == S {}` takes x, `=`, `=` and S, which makes 4, and leaves the brace. `0.. {}` takes 3 and
  // becomes a range without an end, and `return {}` takes 1 because the brace is not read as its
  // value.
  const Case cases[] = {
      {"x == S {}", 4, ExprKind::Binary}, {"S {}", 1, ExprKind::Path},
      {"a..b {}", 4, ExprKind::Range},    {"0.. {}", 3, ExprKind::Range},
      {"f(S {}) {}", 2, ExprKind::Call},  // inside a group the restriction is lifted
      {"return {}", 1, ExprKind::Return}, {"|x| x == S {}", 7, ExprKind::Closure},
  };
  expect_cases(expr_no_struct, std::begin(cases), std::end(cases));
}

// The tree shape behind the precedence table: the span of the whole printed expression and
// where a lower-precedence operator ends the right operand decide what the caller sees.
TEST(SyntaxExpr, PrecedenceDecidesWhereOperandsEnd) {
  // In a `let` scrutinee, `&&` and `||` end the operand; a comparison does not.
  const Case cases[] = {
      {"let x = a == b", 7, ExprKind::Let},
      {"let x = a && b", 7, ExprKind::Binary},
      {"let x = a || b", 7, ExprKind::Binary},
      {"let x = a..b", 7, ExprKind::Range},
      {"a = b || c", 6, ExprKind::Assign},
      {"a..b == c", 7, ExprKind::Range},
      {"a || b..c", 7, ExprKind::Range},
      {"x as u8 + 1", 5, ExprKind::Binary},
      {"!a.b", 4, ExprKind::Unary},
      {"-x.f()", 5, ExprKind::Unary},
      {"&a[0]", 3, ExprKind::Reference},
  };
  // Worked rows: `let x = a && b` is Binary because the `let` ends after `a` and then becomes the
  // left operand of `&&`. `a || b..c` is a Range, so `..` binds more loosely than `||`, while `x
  // as u8 + 1` is Binary because the cast is finished before the `+`.
  expect_cases(expr, std::begin(cases), std::end(cases));
}

// These inputs go through parse_all, which also turns leftover tokens into an error. That is why
// `if x == S {} y` fails here at `y`, although a rule on its own may stop early and succeed.
TEST(SyntaxExpr, RejectsWithMessageAndSpan) {
  struct Rejected {
    const char* source;
    // The expected text starts with the place, as line:column from 1 with an exclusive end, so
    // 1:7-1:8 is a single character. Running out of top-level input is reported as `call-site`,
    // since no token is left to point at.
    const char* error;
  };
  // Input that ends inside a group is reported at the closing delimiter: in `S { a: }` the brace
  // is at column 8, which gives 1:8-1:9. A chained comparison is reported at the second operator,
  // so `a < b < c` gives column 7.
  const Rejected cases[] = {
      {"", "call-site unexpected end of input, expected an expression"},
      {"a < b < c", "1:7-1:8 comparison operators cannot be chained"},
      {"a == b != c", "1:8-1:9 comparison operators cannot be chained"},
      {"a +", "call-site unexpected end of input, expected an expression"},
      {"f(a b)", "1:5-1:6 expected `,`"},
      {"[a b]", "1:4-1:5 expected `,` or `;`"},
      {"(a b)", "1:4-1:5 expected `,`"},
      {"if x", "call-site unexpected end of input, expected curly braces"},
      {"if x == S {} y", "1:14-1:15 unexpected token"},
      {"match x", "call-site unexpected end of input, expected curly braces"},
      {"for x v {}", "1:7-1:8 expected `in`"},
      {"|| -> u8 1", "1:10-1:11 expected curly braces"},
      {"|a b| a", "1:4-1:5 expected `,` or `|`"},
      {"'a: x", "1:5-1:6 expected `loop`, `while`, `for` or a block after a label"},
      {"x.", "call-site unexpected end of input, expected identifier"},
      {"x.a::b()", "1:3-1:7 unexpected token"},  // a method's name is one segment
      {"a..b..c", "1:5-1:6 unexpected token"},
      {"a..=", "call-site unexpected end of input, expected an expression"},
      {"S { a: }", "1:8-1:9 unexpected end of input, expected an expression"},
      {"S { ..b, }", "1:8-1:9 unexpected token"},
      {"=", "1:1-1:2 expected an expression"},
  };
  for (const Rejected& c : cases) {
    Lexed in = lex_or_fail(c.source);
    // The rule must use up all the tokens, otherwise the first one left over is the error.
    auto e = parse_all(in.tokens, parse_expr);
    ASSERT_FALSE(e.ok()) << c.source;
    // The source map of the same lexing run is needed to turn spans into the line and column text.
    EXPECT_EQ(dump(e.error(), in.map), c.error) << c.source;
  }
}

// Builds a group without visible delimiters. Callers pass the span of the first token inside,
// which is why the dumps below show the group at that token's position.
TokenTree invisible(TokenStream contents, Span span) {
  return TokenTree::group(Delimiter::None, std::move(contents), span);
}

// An expression that is a whole invisible group keeps it; one that is not is read through.
TEST(SyntaxExpr, InvisibleGroupsArePrintedAsReceived) {
  // The trees are a, `+`, b, `*` and c at indexes 0 to 4, and the first three parts of this test
  // are assembled from them. They must therefore stay intact here; the helper takes its contents
  // by value.
  Lexed in = lex_or_fail("a + b * c");
  TokenStream sum;
  sum.push(invisible(in.tokens, in.tokens[0].span()));
  auto whole = parse_all(sum, parse_expr);
  ASSERT_TRUE(whole.ok());
  // The kind is Group and not Binary: the expression is the group itself, not the sum inside it.
  EXPECT_EQ(whole->kind, ExprKind::Group);
  // In a dump, « and » enclose an invisible group, and the position after » is that of the group.
  EXPECT_EQ(dump(whole->tokens, in.map), "«a@1:1 +@1:3 b@1:5 *@1:7 c@1:9»@1:1");

  // «a + b» * c: the group is one operand, so `*` applies to it, and the group stays.
  TokenStream first;
  // Takes a, `+` and b, the operands and operator that go inside the group.
  for (size_t i = 0; i < 3; ++i) first.push(in.tokens[i]);
  TokenStream product;
  product.push(invisible(first, in.tokens[0].span()));
  product.push(in.tokens[3]);
  product.push(in.tokens[4]);
  auto grouped = parse_all(product, parse_expr);
  ASSERT_TRUE(grouped.ok());
  EXPECT_EQ(grouped->kind, ExprKind::Binary);
  // Losing the group here would change the meaning: a bare a + b * c reads as a + (b * c), while
  // the received input multiplies the whole sum.
  EXPECT_EQ(dump(grouped->tokens, in.map), "«a@1:1 +@1:3 b@1:5»@1:1 *@1:7 c@1:9");

  // «a +» b: not an expression alone, so its tokens are read as if they stood in its place.
  TokenStream partial_contents;
  // Only a and `+` go inside, so the operator's right operand lies outside the group.
  partial_contents.push(in.tokens[0]);
  partial_contents.push(in.tokens[1]);
  TokenStream partial;
  partial.push(invisible(partial_contents, in.tokens[0].span()));
  partial.push(in.tokens[2]);
  auto through = parse_all(partial, parse_expr);
  ASSERT_TRUE(through.ok());
  EXPECT_EQ(through->kind, ExprKind::Binary);
  // Reading through the group affects how the tokens are parsed, not how they are printed: the
  // node spans the group's edge and the « » are still in its tokens.
  EXPECT_EQ(dump(through->tokens, in.map), "«a@1:1 +@1:3»@1:1 b@1:5");

  // «a::b»::c() and «m»!(x): a path the input extends is the start of a longer path.
  for (const char* source : {"a::b::c()", "m!(x)"}) {
    Lexed p = lex_or_fail(source);
    // Number of leading trees that go into the group. `m!(x)` has `!` at index 1, so the group
    // holds m alone; otherwise it holds the four trees of `a::b`, and `::c()` follows outside.
    size_t split = p.tokens[1].is_punct('!') ? 1 : 4;
    TokenStream head, extended;
    for (size_t i = 0; i < split; ++i) head.push(p.tokens[i]);
    extended.push(invisible(head, p.tokens[0].span()));
    for (size_t i = split; i < p.tokens.size(); ++i) extended.push(p.tokens[i]);
    auto longer = parse_all(extended, parse_expr);
    ASSERT_TRUE(longer.ok()) << source;
    EXPECT_EQ(longer->kind, split == 1 ? ExprKind::Macro : ExprKind::Call) << source;
    // Checks that nothing was unwrapped or dropped. For the path call the input is 5 trees, the
    // group counting as one, against 8 if it had been opened; for the macro the count is 3 either
    // way.
    EXPECT_EQ(longer->tokens.size(), extended.size()) << source;
  }
}

// Wraps core in depth groups of the given delimiter, from the inside out. Building by loop keeps
// the helper's own stack use independent of depth, and a depth of 0 returns core unchanged.
TokenStream nest(size_t depth, Delimiter d, TokenStream core) {
  for (size_t i = 0; i < depth; ++i) {
    TokenStream next;
    next.push(TokenTree::group(d, std::move(core), Span{1}));
    // The new one-tree stream becomes the core of the next round. This assignment also gives core
    // a value again after it was moved from on the line above.
    core = std::move(next);
  }
  return core;
}

// Builds count copies of one operator followed by x, so 3 and '-' give - - - x. The operators are
// marked Alone, so no two neighbours are presented as a joined token such as `&&`.
TokenStream repeat_prefix(size_t count, char op) {
  TokenStream s;
  for (size_t i = 0; i < count; ++i) s.push(TokenTree::punct(op, Spacing::Alone, Span{1}));
  s.push(TokenTree::ident("x", Span{2}));
  return s;
}

// Right-associative chains `a = a = ... = x`, and closures `|| || ... x`.
TokenStream repeat_assign(size_t count) {
  TokenStream s;
  // Each round adds two trees, so a count of 10000 makes 20001 with the final x. The right side of
  // one assignment is the whole rest of the chain, which is what makes the input deep without any
  // group.
  for (size_t i = 0; i < count; ++i) {
    s.push(TokenTree::ident("a", Span{1}));
    s.push(TokenTree::punct('=', Spacing::Alone, Span{1}));
  }
  s.push(TokenTree::ident("x", Span{2}));
  return s;
}

// Input nested far too deeply must come back as an ordinary error, not exhaust the stack. The
// cases reach depth by different routes: through groups, through prefix operators and through the
// right operand of an assignment.
TEST(SyntaxExpr, DeepNestingEndsInTheDepthError) {
  TokenStream x;
  x.push(TokenTree::ident("x", Span{2}));
  const TokenStream deep[] = {
      nest(10000, Delimiter::Parenthesis, x),
      nest(10000, Delimiter::Bracket, x),
      repeat_prefix(10000, '-'),
      repeat_prefix(10000, '&'),
      repeat_assign(10000),
  };
  for (const TokenStream& input : deep) {
    auto e = parse_all(input, parse_expr);
    ASSERT_FALSE(e.ok());
    // Compares the message text alone, so the place where the bound was hit is left open.
    EXPECT_EQ(e.error().text(), "nesting is too deep for this macro");
  }
  // Loops, not recursion: long flat chains parse at any length.
  TokenStream chain;
  chain.push(TokenTree::ident("x", Span{1}));
  // Appends `+ y.f()` each round, which is five trees, so the chain has 50001 trees. It alternates
  // a binary operator with postfix forms, and neither may use up depth as the chain grows.
  for (size_t i = 0; i < 10000; ++i) {
    chain.push(TokenTree::punct('+', Spacing::Alone, Span{1}));
    chain.push(TokenTree::ident("y", Span{1}));
    chain.push(TokenTree::punct('.', Spacing::Alone, Span{1}));
    chain.push(TokenTree::ident("f", Span{1}));
    chain.push(TokenTree::group(Delimiter::Parenthesis, TokenStream{}, Span{1}));
  }
  EXPECT_TRUE(parse_all(chain, parse_expr).ok());
  // The counterpart to the failures above: moderate nesting still has to be accepted, so the bound
  // cannot be set so low that ordinary code is refused.
  EXPECT_TRUE(parse_all(nest(50, Delimiter::Parenthesis, x), parse_expr).ok());
}

// Stack bytes per nesting level of the expression rules (recorded as a test property).
TEST(SyntaxExpr, StackPerLevelStaysSmall) {
  TokenStream x;
  x.push(TokenTree::ident("x", Span{2}));
  // Builds the input before the measurement starts, so only the parse runs inside the measured
  // callable. The parse result is discarded because the stack use is the only thing wanted.
  auto run = [&](size_t depth) {
    TokenStream input = nest(depth, Delimiter::Parenthesis, x);
    return testing::stack_used([&] { (void)parse_all(input, parse_expr); });
  };
  // Two depths are measured so that the fixed cost of entering the parser cancels out. The divisor
  // of 200 is 220 - 20 and holds only if both inputs are parsed down to the innermost x.
  size_t shallow = run(20);
  size_t deep = run(220);
  // Integer division rounds down: 10000 bytes at the shallow depth and 210000 at the deep one
  // would give 1000 per level.
  size_t per_level = (deep - shallow) / 200;
  RecordProperty("expression_stack_bytes_per_level", std::to_string(per_level));
  // These are unsigned values, so a deep result below the shallow one would wrap around in the
  // subtraction above. This check makes such a measurement visible as its own failure.
  EXPECT_GT(deep, shallow);
  // The limit is 2 MiB, 2 shifted left by 20 bits, for a parse that goes all the way to max_depth.
  EXPECT_LT(per_level * max_depth, size_t{2} << 20);
}

}  // namespace
}  // namespace vantor::syntax
