// Patterns: every kind, where the single form stops, the tree an edit works on, invisible
// groups, and the depth bound.
#include <gtest/gtest.h>

#include <string>

#include "stack_probe.h"
#include "syntax/pat.h"
#include "syntax_rule_cases.h"
#include "tools/lib/rules.h"

namespace vantor::syntax {
namespace {

using testing::dump;
using testing::dump_text;
using testing::lex_or_fail;
using testing::Lexed;

// The single form ends before a top-level `|`; alternatives are read only inside a delimiter.
auto single = [](ParseStream& in) { return parse_pat_single(in); };
// The multi form also takes top-level alternatives and a leading `|`.
auto multi = [](ParseStream& in) { return parse_pat_multi(in); };
// The typed form requires a `:` and a type after the pattern.
auto typed = [](ParseStream& in) { return parse_pat_typed(in); };

// Returns the pattern by value so that tests can use it without checking a result. A fatal
// assertion cannot be used in a function that returns a value, so the failure is recorded with its
// reason and the exception then ends the test.
Pat parse_whole_or_fail(const TokenStream& tokens) {
  auto pat = parse_all(tokens, parse_pat_single);
  if (!pat) {
    ADD_FAILURE() << "pattern rejected: " << pat.error().text();
    throw std::runtime_error("pattern rejected");
  }
  return std::move(*pat);
}

// Row shared by the single and the multi tables; the count is the number of trees taken by
// whichever rule the table is run with.
struct KindCase {
  const char* source;
  size_t consumed;  // top-level trees the single form takes
  PatKind kind;
};

// The rule may stop early, and the count says where: `a | b` takes 1 and `Some(x) => 1` takes 2.
// Each source is given to the acceptance check and then parsed again for its kind.
TEST(SyntaxPat, SingleFormReadsEveryKindAndPrintsItBack) {
  // A comma or a rest decides between Paren and Tuple: `(ref x)` is Paren, `(ref x,)` and `(..)`
  // are Tuple. Operators count by character, so `x @ 1..=5 | 7` takes x, `@`, 1, `.`, `.`, `=` and
  // 5, which makes 7, and stops at the `|`.
  const KindCase cases[] = {
      {"const { N + 1 }", 2, PatKind::Const},
      {"x", 1, PatKind::Ident},
      {"r#type", 1, PatKind::Ident},
      {"ref mut x @ Some(_)", 6, PatKind::Ident},
      {"mut x", 2, PatKind::Ident},
      {"x @ 1..=5 | 7", 7, PatKind::Ident},  // `|` after `@` ends the single form
      {"1", 1, PatKind::Lit},
      {"-1", 2, PatKind::Lit},
      {"'a'", 1, PatKind::Lit},
      {"b'a'", 1, PatKind::Lit},
      {"b\"ab\"", 1, PatKind::Lit},
      {"\"s\"", 1, PatKind::Lit},
      {"true", 1, PatKind::Lit},
      {"m!(ref x)", 3, PatKind::Macro},
      {"a::m![x]", 6, PatKind::Macro},
      {"(a | b)", 1, PatKind::Paren},
      {"(ref x)", 1, PatKind::Paren},
      {"None", 1, PatKind::Ident},  // one plain identifier binds or names: the grammar can't tell
      {"E::V", 4, PatKind::Path},
      {"::E::V", 6, PatKind::Path},
      {"<T as Tr>::C", 8, PatKind::Path},
      {"Self", 1, PatKind::Path},
      {"1..=9", 5, PatKind::Range},
      {"-5..=-1", 7, PatKind::Range},
      {"'a'..='z'", 5, PatKind::Range},
      {"a..", 3, PatKind::Range},
      {"..=b", 4, PatKind::Range},
      {"0..10", 4, PatKind::Range},
      {"A::MIN..=B::MAX", 11, PatKind::Range},
      {"1...9", 5, PatKind::Range},  // the obsolete form, kept as written
      {"&x", 2, PatKind::Reference},
      {"&mut (a, ref b)", 3, PatKind::Reference},
      {"&&x", 3, PatKind::Reference},
      {"..", 2, PatKind::Rest},
      {"[a, .., z]", 1, PatKind::Slice},
      {"[]", 1, PatKind::Slice},
      {"[first, rest @ ..]", 1, PatKind::Slice},
      {"S { a: ref mut b, ref c, .. }", 2, PatKind::Struct},
      {"S { #[cfg(x)] a, 0: z, box h, }", 2, PatKind::Struct},
      {"a::S {}", 5, PatKind::Struct},
      {"()", 1, PatKind::Tuple},
      {"(a,)", 1, PatKind::Tuple},
      {"(ref x,)", 1, PatKind::Tuple},
      {"(a, b)", 1, PatKind::Tuple},
      {"(..)", 1, PatKind::Tuple},
      {"Some(ref x | ref x)", 2, PatKind::TupleStruct},
      {"Ok((mut a, ref b))", 2, PatKind::TupleStruct},
      {"E::V(_, ..)", 5, PatKind::TupleStruct},
      {"box ref x", 3, PatKind::Verbatim},
      {"_", 1, PatKind::Wild},
      {"x y", 1, PatKind::Ident},    // the rule stops; the caller sees `y`
      {"a | b", 1, PatKind::Ident},  // no top-level `|`
      {"Some(x) => 1", 2, PatKind::TupleStruct},
  };
  for (const KindCase& c : cases) {
    EXPECT_RULE_ACCEPTS(single, c.source, c.consumed);
    Lexed in = lex_or_fail(c.source);
    // State and stream are made anew for each row, so no row depends on the one before it.
    ParseState state;
    ParseStream stream(state, in.tokens);
    auto pat = parse_pat_single(stream);
    ASSERT_TRUE(pat.ok()) << c.source;
    EXPECT_EQ(pat->kind, c.kind) << c.source;
  }
}

// A pattern without any `|` keeps its own kind in the multi form instead of being wrapped in an Or
// with one element. A leading `|` is enough to make it an Or.
TEST(SyntaxPat, MultiFormAndTypedPatterns) {
  // The form stops at whatever cannot continue an alternative: `Some(x) if x > 1` takes 2 trees
  // and leaves the guard, and `a | b => 0` takes 3 and leaves the arrow.
  const KindCase cases[] = {
      {"a | b", 3, PatKind::Or},      {"| A | B(x) | C", 7, PatKind::Or},
      {"| a", 2, PatKind::Or},  // the leading `|` is kept
      {"a", 1, PatKind::Ident},       {"Some(x) if x > 1", 2, PatKind::TupleStruct},
      {"a | b => 0", 3, PatKind::Or}, {"a || b", 1, PatKind::Ident},  // `||` is no separator
  };
  for (const KindCase& c : cases) {
    EXPECT_RULE_ACCEPTS(multi, c.source, c.consumed);
    Lexed in = lex_or_fail(c.source);
    ParseState state;
    ParseStream stream(state, in.tokens);
    auto pat = parse_pat_multi(stream);
    ASSERT_TRUE(pat.ok()) << c.source;
    EXPECT_EQ(pat->kind, c.kind) << c.source;
  }
  EXPECT_RULE_ACCEPTS(typed, "(a, mut b): (u8, Vec<T>)", 3);
  // The type ends before `=`, as in a `let` with an initialiser. The 7 trees are x, `:`, `&`, the
  // two of the lifetime, mut and `[u8]`.
  EXPECT_RULE_ACCEPTS(typed, "x: &'a mut [u8] = y", 7);
  // The type is mandatory here, so a bare pattern is an error and not an early stop.
  EXPECT_RULE_REJECTS(typed, "x", "call-site unexpected end of input, expected `:`");
}

// The whole input has to be one single-form pattern. `a | b`, which the rule alone accepts with a
// count of 1, therefore fails here at the `|`.
TEST(SyntaxPat, RejectsWithMessageAndSpan) {
  struct Rejected {
    const char* source;
    const char* error;
  };
  // Some rules these rows fix: nothing may follow `..` in a struct pattern, so `S { .., a }` fails
  // at the comma in column 7. A numbered field has no shorthand, so `S { 0 }` fails where a name
  // is needed. Input ending inside a group is reported at its closing delimiter, as in `S { a: }`.
  const Rejected cases[] = {
      {"", "call-site unexpected end of input, expected pattern"},
      {"a | b", "1:3-1:4 unexpected token"},  // whole input in the single form
      {"| a", "1:1-1:2 expected pattern"},
      {"Some(x) | None", "1:9-1:10 unexpected token"},
      {"(a b)", "1:4-1:5 expected `,`"},
      {"[a,, b]", "1:4-1:5 expected pattern"},
      {"ref 1", "1:5-1:6 expected identifier"},
      {"ref mut", "call-site unexpected end of input, expected identifier"},
      {"x @", "call-site unexpected end of input, expected pattern"},
      {"&", "call-site unexpected end of input, expected pattern"},
      {"1..=", "call-site unexpected end of input, expected range bound"},
      {"S { .., a }", "1:7-1:8 expected `}`"},
      {"S { a: }", "1:8-1:9 unexpected end of input, expected pattern"},
      {"S { a b }", "1:7-1:8 expected `,`"},
      {"S { 0 }", "1:5-1:6 expected identifier"},
      {"+", "1:1-1:2 expected pattern"},
  };
  for (const Rejected& c : cases) {
    Lexed in = lex_or_fail(c.source);
    auto pat = parse_all(in.tokens, parse_pat_single);
    ASSERT_FALSE(pat.ok()) << c.source;
    EXPECT_EQ(dump(pat.error(), in.map), c.error) << c.source;
  }
}

// The fields an edit works on hold exactly the tokens they name.
TEST(SyntaxPat, TreeHoldsKeywordsChildrenAndSeparatorsApart) {
  // Nested on purpose: the outer binding has both keywords and the inner one has `ref` alone, so a
  // keyword stored on the wrong level would show.
  Lexed in = lex_or_fail("ref mut x @ Some(ref y)");
  Pat p = parse_whole_or_fail(in.tokens);
  ASSERT_EQ(p.kind, PatKind::Ident);
  // The keywords, the name and the `@` are separate optional fields, so an edit can remove one
  // without touching the others.
  ASSERT_TRUE(p.by_ref && p.mutability && p.name && p.at);
  EXPECT_EQ(p.name->text(), "x");
  // The pattern after `@` is stored as the binding's one element, so code that walks elems reaches
  // it without a special case.
  ASSERT_EQ(p.elems.size(), 1u);
  const Pat& some = p.elems[0];
  EXPECT_EQ(some.kind, PatKind::TupleStruct);
  EXPECT_EQ(dump_text(some.path), "Some");
  ASSERT_EQ(some.elems.size(), 1u);
  EXPECT_TRUE(some.elems[0].by_ref.has_value());
  EXPECT_FALSE(some.elems[0].mutability.has_value());

  // `&&` gives two reference patterns, one `&` each, and prints back joint as received.
  Lexed refs = lex_or_fail("&&mut x");
  Pat r = parse_whole_or_fail(refs.tokens);
  ASSERT_EQ(r.kind, PatKind::Reference);
  // In `&&mut x` the `mut` belongs to the inner reference; the outer one has none.
  EXPECT_FALSE(r.mutability.has_value());
  ASSERT_EQ(r.elems.size(), 1u);
  EXPECT_EQ(r.elems[0].kind, PatKind::Reference);
  EXPECT_TRUE(r.elems[0].mutability.has_value());
  ASSERT_EQ(r.elems[0].elems.size(), 1u);
  EXPECT_EQ(r.elems[0].elems[0].kind, PatKind::Ident);

  Lexed st = lex_or_fail("S { a: ref b, ref mut c, .. }");
  Pat s = parse_whole_or_fail(st.tokens);
  ASSERT_EQ(s.fields.size(), 2u);
  EXPECT_FALSE(s.fields[0].is_shorthand());
  EXPECT_EQ(s.fields[0].member->text(), "a");
  EXPECT_TRUE(s.fields[1].is_shorthand());
  // The comma after the last field and before `..` counts too, so two fields have two separators
  // here.
  EXPECT_EQ(s.seps.size(), 2u);
  // In a dump, ~ marks a punctuation token that is joined to the next one. The two dots of the
  // rest are held outside the field list.
  EXPECT_EQ(dump_text(s.rest), ".~ .");

  Lexed tup = lex_or_fail("(a, b,)");
  Pat t = parse_whole_or_fail(tup.tokens);
  EXPECT_EQ(t.elems.size(), 2u);
  // With a trailing comma there are as many separators as elements; without one there would be one
  // fewer.
  EXPECT_EQ(t.seps.size(), 2u);
  Lexed alts = lex_or_fail("(| a | b)");
  Pat o = parse_whole_or_fail(alts.tokens);
  ASSERT_EQ(o.kind, PatKind::Paren);
  ASSERT_EQ(o.elems.size(), 1u);
  EXPECT_EQ(o.elems[0].kind, PatKind::Or);
  EXPECT_TRUE(o.elems[0].leading_vert.has_value());
  // The leading `|` has its own field and is not among the separators, so two alternatives leave
  // one.
  EXPECT_EQ(o.elems[0].seps.size(), 1u);
}

// What the pattern cleaner does, written against the tree: drop `ref` and `mut` below every
// node but a parenthesised pattern.
void drop_binding_modes(Pat& p) {
  // Returns before the children are visited, so everything below the parentheses keeps its
  // keywords as well.
  if (p.kind == PatKind::Paren) return;
  if (p.kind == PatKind::Ident) p.by_ref.reset();
  // On a reference this turns `&mut` into `&`; on a binding it drops the `mut` before the name.
  if (p.kind == PatKind::Ident || p.kind == PatKind::Reference) p.mutability.reset();
  for (Pat& child : p.elems) drop_binding_modes(child);
  // Struct patterns keep their children in fields and not in elems, so they need a walk of their
  // own. The change is made in place through the reference.
  for (PatField& field : p.fields) drop_binding_modes(field.pat);
}

// Expected texts include positions, so a token that was made anew with another span would fail
// even if its text were right.
TEST(SyntaxPat, EditsDropExactlyTheKeywordsAndKeepEverySpan) {
  struct Edit {
    const char* source;
    const char* edited;  // with the spans of the source's tokens
  };
  // In the first row x stays at 1:10 and the group still covers 1:5-1:12, although `ref` is gone
  // from inside it. `(ref x)` comes back unchanged because the edit stops at parentheses, and
  // `&&mut x` loses its `mut` while the first `&` stays joined to the second.
  const Edit cases[] = {
      {"Some(ref x)", "Some@1:1-1:5 (x@1:10)@1:5-1:12"},
      {"S { a: ref mut b, ref c, .. }",
       "S@1:1 {a@1:5 :@1:6 b@1:16 ,@1:17 c@1:23 ,@1:24 .~@1:26 .@1:27}@1:3-1:30"},
      {"&mut (a, ref b)", "&@1:1 (a@1:7 ,@1:8 b@1:14)@1:6-1:16"},
      {"(ref x)", "(ref@1:2-1:5 x@1:6)@1:1-1:8"},
      {"[ref a, mut b, ..]", "[a@1:6 ,@1:7 b@1:13 ,@1:14 .~@1:16 .@1:17]@1:1-1:19"},
      {"&&mut x", "&~@1:1 &@1:2 x@1:7"},
  };
  for (const Edit& c : cases) {
    Lexed in = lex_or_fail(c.source);
    Pat p = parse_whole_or_fail(in.tokens);
    drop_binding_modes(p);
    TokenStream out;
    // Prints from the edited tree, so a keyword whose field was reset is not written.
    p.to_tokens(out);
    EXPECT_EQ(dump(out, in.map), c.edited) << c.source;
  }
  // A rebuilt group keeps the three spans of the group it was read from.
  Lexed in = lex_or_fail("Some(ref x)");
  Pat p = parse_whole_or_fail(in.tokens);
  drop_binding_modes(p);
  TokenStream out;
  p.to_tokens(out);
  // Fatal, because the lines below index the second tree.
  ASSERT_EQ(out.size(), 2u);
  // The group as a whole and its two delimiters have separate spans, so the three are compared one
  // by one.
  EXPECT_EQ(out[1].span(), in.tokens[1].span());
  EXPECT_EQ(out[1].span_open(), in.tokens[1].span_open());
  EXPECT_EQ(out[1].span_close(), in.tokens[1].span_close());
}

// Builds a group without visible delimiters; the caller chooses the span, here that of the first
// token inside.
TokenTree invisible(TokenStream contents, Span span) {
  return TokenTree::group(Delimiter::None, std::move(contents), span);
}

// Invisible groups are read through and leave nothing behind in the tree.
TEST(SyntaxPat, InvisibleGroupsAreTransparentAndLeaveNoTrace) {
  {
    Lexed in = lex_or_fail("ref x");
    TokenStream wrapped;
    wrapped.push(invisible(in.tokens, in.tokens[0].span()));
    Pat p = parse_whole_or_fail(wrapped);
    EXPECT_EQ(p.kind, PatKind::Ident);
    TokenStream out;
    p.to_tokens(out);
    // No « » appears in the output: the tree holds the binding and not the group around it.
    // Expressions behave differently and print such a group as received.
    EXPECT_EQ(dump(out, in.map), "ref@1:1-1:4 x@1:5");
    // The edit finds the binding at the root, with no wrapper node to step through.
    drop_binding_modes(p);
    // The stream is used for a second printing, so the first one has to be removed before
    // comparing.
    out.clear();
    p.to_tokens(out);
    EXPECT_EQ(dump(out, in.map), "x@1:5");
  }
  {
    // Some(«ref x», «E::V»): a group of one element and a leaf pattern made of several trees.
    Lexed in = lex_or_fail("Some(ref x, E::V)");
    // The argument trees are ref, x, `,`, E, `:`, `:` and V at indexes 0 to 6. Indexes 0 and 1 go
    // into the first group, 3 onwards into the second, and the comma stays between them.
    const TokenStream& args = in.tokens[1].stream();
    TokenStream first, second, inner;
    first.push(args[0]);
    first.push(args[1]);
    for (size_t i = 3; i < args.size(); ++i) second.push(args[i]);
    inner.push(invisible(first, args[0].span()));
    inner.push(args[2]);
    inner.push(invisible(second, args[3].span()));
    TokenStream outer;
    outer.push(in.tokens[0]);
    // The rebuilt parentheses take over all three original spans, so that the comparison with the
    // untouched source can match.
    outer.push(TokenTree::group(Delimiter::Parenthesis, inner, in.tokens[1].span(),
                                in.tokens[1].span_open(), in.tokens[1].span_close()));
    Pat p = parse_whole_or_fail(outer);
    TokenStream out;
    p.to_tokens(out);
    // The original source is the expected value: with both groups gone, the output must equal the
    // tokens before they were wrapped.
    EXPECT_EQ(dump(out, in.map), dump(in.tokens, in.map));
  }
  {
    // An invisible group holding `a | b` is read through too, so the single form stops at `|`.
    Lexed in = lex_or_fail("a | b");
    TokenStream wrapped;
    wrapped.push(invisible(in.tokens, in.tokens[0].span()));
    // The group does not shield the `|` from the single form, which stops after `a` and leaves the
    // rest for parse_all to reject.
    EXPECT_FALSE(parse_all(wrapped, parse_pat_single).ok());
    auto alternatives = parse_all(wrapped, parse_pat_multi);
    ASSERT_TRUE(alternatives.ok());
    EXPECT_EQ(alternatives->kind, PatKind::Or);
  }
}

// Puts depth pairs of parentheses around a copy of core, from the inside out. The loop needs no
// stack per level, and a depth of 0 gives core back as it was.
TokenStream nested_parens(size_t depth, const TokenStream& core) {
  TokenStream s = core;
  for (size_t i = 0; i < depth; ++i) {
    TokenStream next;
    next.push(TokenTree::group(Delimiter::Parenthesis, std::move(s), Span{1}));
    s = std::move(next);
  }
  return s;
}

// Checks the bound from both sides: the error has to appear just past it as well as far beyond it,
// and nesting just inside it must still parse.
TEST(SyntaxPat, DeepNestingEndsInTheDepthError) {
  TokenStream x;
  x.push(TokenTree::ident("x", Span{2}));
  // Both values are spelled as size_t because a braced list in a range-for must have one element
  // type.
  for (size_t depth : {size_t{10000}, size_t{max_depth + 1}}) {
    TokenStream deep = nested_parens(depth, x);
    auto pat = parse_all(deep, parse_pat_single);
    ASSERT_FALSE(pat.ok()) << depth;
    EXPECT_EQ(pat.error().text(), "nesting is too deep for this macro");
  }
  // One level below the bound is accepted, so max_depth - 1 pairs around x must keep working if
  // the way levels are counted is changed.
  auto fits = parse_all(nested_parens(max_depth - 1, x), parse_pat_single);
  EXPECT_TRUE(fits.ok());
}

// Stack bytes per nesting level of the pattern rule (recorded as a test property).
TEST(SyntaxPat, StackPerLevelStaysSmall) {
  TokenStream x;
  x.push(TokenTree::ident("x", Span{2}));
  // The nested input is made outside the measured callable, so the figure covers the parse and not
  // the building of its input.
  auto run = [&](size_t depth) {
    TokenStream deep = nested_parens(depth, x);
    return testing::stack_used([&] { (void)parse_all(deep, parse_pat_single); });
  };
  // Subtracting the 20-level run from the 220-level run removes the cost that does not depend on
  // depth, and the remaining 200 levels give the average. Both depths must stay within max_depth,
  // or the deeper parse would stop early and the divisor would be wrong.
  size_t shallow = run(20);
  size_t deep = run(220);
  size_t per_level = (deep - shallow) / 200;
  RecordProperty("pattern_stack_bytes_per_level", std::to_string(per_level));
  // Guards the unsigned subtraction above, which would wrap to a huge number if the deeper parse
  // had used less stack.
  EXPECT_GT(deep, shallow);
  // The whole depth bound must fit well inside the compiler's 8 MiB thread stack.
  EXPECT_LT(per_level * max_depth, size_t{2} << 20);
}

}  // namespace
}  // namespace vantor::syntax
