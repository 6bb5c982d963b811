// Function signatures, and the full reading of the parts the plug-in keeps as received.
#include <gtest/gtest.h>

#include <string>

#include "syntax/signature.h"
#include "syntax_rule_cases.h"
#include "tools/lib/signature_parts.h"

namespace vantor::syntax {
namespace {

using testing::dump;
using testing::dump_text;
using testing::lex_or_fail;
using testing::Lexed;

// Reads the outline only. Parameters, generics, return type and where clause are kept as raw
// tokens, which is why `fn f(x u8) {}` passes here with 3 trees consumed.
auto signature = [](ParseStream& in) { return parse_signature(in); };
// The signature, then its parameters, generics, return type and where clause read in full.
auto signature_in_depth = [](ParseStream& in) -> Result<Signature> {
  // parse_signature has to run first, since the second call reads the pieces stored in `*sig`.
  // Both rules are held to the same consumed counts below, so reading the parts must leave `in`
  // where the signature ended, just before the body.
  auto sig = parse_signature(in);
  if (!sig) return sig;
  // On success the parts are dropped and the signature is returned, so the printed tokens compared
  // by the macro are the signature's in both rules. Only the error of the second reading gets out.
  if (auto parts = parse_signature_parts(in, *sig); !parts) return parts.take_error();
  return sig;
};

TEST(SyntaxSignature, AcceptsEveryForm) {
  struct Case {
    const char* source;
    size_t consumed;
  };
  // Counts are of top-level trees up to the body, which is not consumed. A bracketed group is one
  // tree whatever it holds, while `->` is two and a lifetime is two (`'` and its name). So `fn t()
  // -> &&str {}` gives `fn`, `t`, `()`, `-`, `>`, `&`, `&`, `str`: 8.
  const Case cases[] = {
      {"fn f() {}", 3},
      {"async fn main() -> Result<(), Box<dyn Error>> {}", 16},
      {"const async unsafe extern \"C\" fn f() {}", 8},
      {"extern fn f() {}", 4},
      {"unsafe extern \"C\" fn printf(fmt: *const u8, ...) -> i32;", 9},
      {"fn f<'a, T: Clone>(x: &'a T) -> T where T: Send {}", 18},
      {"fn g<T>(x: T,) -> impl Fn() + Send + 'a where T: 'a, {}", 22},
      {"fn m(self) {}", 3},
      {"fn m(mut self) {}", 3},
      {"fn m(&self, other: &Self) {}", 3},
      {"fn m(&mut self) {}", 3},
      {"fn m(&'a self) {}", 3},
      {"fn m(&'a mut self) {}", 3},
      {"fn m(self: Box<Self>) {}", 3},
      {"fn m(mut self: Pin<&mut Self>) {}", 3},
      {"fn p((a, b): (u8, u8), S { x, .. }: S, _: u8, mut y: i32, ref z: u8) {}", 3},
      {"fn q(#[attr] x: u8, #[a] #[b] &self) {}", 3},
      {"unsafe extern \"C\" fn v(n: i32, args: ...) {}", 6},
      {"unsafe extern \"C\" fn v(n: i32, ..., ) {}", 6},
      {"fn r#match() {}", 3},
      {"fn t() -> &&str {}", 8},
      {"fn u() -> Vec<Vec<u8>> {}", 12},
      {"fn w(f: fn(u8) -> u8) {}", 3},
  };
  for (const Case& c : cases) {
    EXPECT_RULE_ACCEPTS(signature, c.source, c.consumed);
    EXPECT_RULE_ACCEPTS(signature_in_depth, c.source, c.consumed);
  }
}

TEST(SyntaxSignature, Rejects) {
  struct Case {
    const char* source;
    const char* error;
  };
  // The signature's own shape: both readings fail alike.
  const Case shape[] = {
      {"struct S;", "1:1-1:7 expected `fn`"},
      {"async const fn f() {}", "1:7-1:12 expected `fn`"},
      {"fn () {}", "1:4-1:6 expected identifier"},
      {"fn f {}", "1:6-1:8 expected parentheses"},
      {"fn f", "call-site unexpected end of input, expected parentheses"},
      // An unclosed `<` takes the rest: the compiler never hands over such an item.
      {"fn f<T() {}", "call-site unexpected end of input, expected parentheses"},
  };
  // Qualifiers have a fixed order: once `async` is read, `const` can no longer come, so `async
  // const fn` fails at `const` asking for `fn`. Input that ends at the top level has no token to
  // point at, hence the call-site position.
  for (const Case& c : shape) {
    EXPECT_RULE_REJECTS(signature, c.source, c.error);
    EXPECT_RULE_REJECTS(signature_in_depth, c.source, c.error);
  }
  // Faults inside the parts the plug-in keeps as received: the signature itself reads (up to
  // the body), the full reading fails.
  struct Part {
    const char* source;
    size_t consumed;
    const char* error;
  };
  // Where the input ends decides the position of the error. Inside a group it is the closing
  // delimiter, as in `fn f(x: ) {}`, where 1:9 is the `)`. The return type is a bare run of tokens
  // cut off before the body, so `fn f() -> {}` reports call-site instead.
  const Part parts[] = {
      {"fn f(x u8) {}", 3, "1:8-1:10 expected `:`"},
      {"fn f(x: u8 y: u8) {}", 3, "1:12-1:13 expected `,`"},
      {"fn f(x: ) {}", 3,
       "1:9-1:10 unexpected end of input, expected one of: parentheses, square "
       "brackets, `&`, `*`, `!`, `_`, `fn`, `unsafe`, `extern`, `for`, `impl`, "
       "`dyn`, type"},
      {"extern \"C\" fn f(..., x: u8) {}", 5, "1:22-1:23 unexpected token"},
      {"fn f() -> {}", 5,
       "call-site unexpected end of input, expected one of: parentheses, square brackets, "
       "`&`, `*`, `!`, `_`, `fn`, `unsafe`, `extern`, `for`, `impl`, `dyn`, type"},
      {"fn f<T U>() {}", 7, "1:8-1:9 expected `,` or `>`"},
      {"fn f() where T Clone {}", 6, "1:16-1:21 expected `:`"},
  };
  for (const Part& c : parts) {
    EXPECT_RULE_ACCEPTS(signature, c.source, c.consumed);
    EXPECT_RULE_REJECTS(signature_in_depth, c.source, c.error);
  }
}

TEST(SyntaxSignature, PartsTheEntryPointsRead) {
  // The `&self` in second place checks that a receiver is recognised by its form and not by its
  // position.
  Lexed lexed = lex_or_fail("pub async fn main(x: u32, &self) -> Vec<u8> where T: A {}");
  ParseState state;
  ParseStream in(state, lexed.tokens);
  // The signature starts at the qualifiers, so the caller has to step over the visibility first.
  in.next_tree();  // `pub`
  auto sig = parse_signature(in);
  ASSERT_TRUE(sig.ok()) << dump(sig.error(), lexed.map);
  EXPECT_TRUE(sig->is_async());
  EXPECT_EQ(testing::describe(sig->fn_token.span(), lexed.map), "1:11-1:13");
  EXPECT_EQ(sig->ident.text(), "main");
  EXPECT_FALSE(sig->params_empty());
  // The stored output is the type without its arrow, yet the arrow is printed again below with its
  // own spans, 1:34 and 1:35.
  EXPECT_EQ(dump_text(sig->output), "Vec < u8 >");
  auto parts = parse_signature_parts(in, *sig);
  ASSERT_TRUE(parts.ok()) << dump(parts.error(), lexed.map);
  ASSERT_EQ(parts->inputs.size(), 2u);
  EXPECT_EQ(parts->inputs[0].kind, FnArgKind::Typed);
  EXPECT_EQ(dump_text(parts->inputs[0].pat), "x");
  EXPECT_EQ(dump_text(parts->inputs[0].ty.tokens), "u32");
  EXPECT_EQ(parts->inputs[1].kind, FnArgKind::Receiver);
  EXPECT_EQ(dump_text(parts->output.tokens), "Vec < u8 >");
  EXPECT_EQ(dump_text(sig->where_clause), "where T : A");

  // Clearing `async` drops exactly that token.
  sig->asyncness.clear();
  TokenStream printed;
  sig->to_tokens(printed);
  // The later tokens keep the positions they had in the source, so removing `async` must not touch
  // their spans. `pub` is missing because it was skipped before the signature was read.
  EXPECT_EQ(dump(printed, lexed.map),
            "fn@1:11-1:13 main@1:14-1:18 (x@1:19 :@1:20 u32@1:22-1:25 ,@1:25 &@1:27 "
            "self@1:28-1:32)@1:18-1:33 -~@1:34 >@1:35 Vec@1:37-1:40 <@1:40 u8@1:41-1:43 >@1:43 "
            "where@1:45-1:50 T@1:51 :@1:52 A@1:54");

  // params_empty is answered by the signature alone, while is_variadic needs the parts. A lone
  // `...` counts as a parameter, so that list is not empty.
  struct Empty {
    const char* source;
    bool empty;
    bool variadic;
  };
  const Empty cases[] = {{"fn f() {}", true, false},
                         {"fn f(x: u8) {}", false, false},
                         {"extern \"C\" fn f(...) {}", false, true},
                         {"extern \"C\" fn f(a: i32, rest: ...) {}", false, true}};
  for (const Empty& c : cases) {
    Lexed l = lex_or_fail(c.source);
    ParseState s;
    ParseStream i(s, l.tokens);
    auto g = parse_signature(i);
    ASSERT_TRUE(g.ok()) << c.source;
    EXPECT_EQ(g->params_empty(), c.empty) << c.source;
    auto p = parse_signature_parts(i, *g);
    ASSERT_TRUE(p.ok()) << c.source;
    EXPECT_EQ(p->is_variadic(), c.variadic) << c.source;
  }
}

// The compiler has parsed the item, so a type or pattern nested past the rules' depth is valid:
// it is taken whole, up to where it ends at its own level, and the parameters after it are read.
TEST(SyntaxSignature, PartsNestedPastTheDepthBoundAreTakenWhole) {
  // Twice the bound makes sure that the limit is passed in a pattern, in two parameter types and
  // in the return type.
  const std::string refs(2 * max_depth, '&');
  const std::string open(2 * max_depth, '('), close(2 * max_depth, ')');
  const std::string source = "fn f(" + open + "a" + close + ": " + refs + "u8, b: Vec<" + open +
                             "u8" + close + ">) -> " + refs + "str where T: Clone {}";
  Lexed lexed = lex_or_fail(source);
  ParseState state;
  ParseStream in(state, lexed.tokens);
  auto sig = parse_signature(in);
  ASSERT_TRUE(sig.ok()) << dump(sig.error(), lexed.map);
  auto parts = parse_signature_parts(in, *sig);
  ASSERT_TRUE(parts.ok()) << dump(parts.error(), lexed.map);
  ASSERT_EQ(parts->inputs.size(), 2u);
  EXPECT_EQ(parts->inputs[0].pat.size(), 1u);  // the outermost parentheses, whole
  EXPECT_EQ(parts->inputs[0].ty.kind, TypeKind::Verbatim);
  // One tree for each `&` plus the final `u8`. A larger count would mean that the `,` and the next
  // parameter had been swallowed.
  EXPECT_EQ(parts->inputs[0].ty.tokens.size(), refs.size() + 1);
  EXPECT_EQ(parts->inputs[1].ty.kind, TypeKind::Verbatim);
  EXPECT_EQ(dump_text(parts->inputs[1].pat), "b");
  EXPECT_EQ(parts->output.kind, TypeKind::Verbatim);
  EXPECT_EQ(parts->output.tokens.size(), refs.size() + 1);
  // Taking a part whole is not a failure, so the flag on the shared state must be down after all
  // the over-deep parts have been read.
  EXPECT_FALSE(state.too_deep);
}

TEST(SyntaxSignature, ParameterListPrintsAsTheReceivedTree) {
  Lexed lexed = lex_or_fail("fn f(a: u8) {}");
  TokenStream tokens = lexed.tokens;
  // Index 2 is the parameter group: `fn` is 0, `f` is 1 and `(a: u8)` is 2.
  tokens[2].set_origin(42);  // as if the host had handed the group over by handle
  ParseState state;
  ParseStream in(state, tokens);
  auto sig = parse_signature(in);
  ASSERT_TRUE(sig.ok());
  TokenStream printed;
  sig->to_tokens(printed);
  ASSERT_EQ(printed.size(), 3u);
  // The mark sits on the group tree itself, so it comes out again if the signature stores and
  // prints that tree. A group rebuilt from its contents would show the same text without the 42.
  EXPECT_EQ(printed[2].origin(), 42u);
}

}  // namespace
}  // namespace vantor::syntax
