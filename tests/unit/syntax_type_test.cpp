// Paths, types, generic parameters and where clauses.
#include <gtest/gtest.h>

#include "syntax/path.h"
#include "syntax/type.h"
#include "syntax_rule_cases.h"
#include "tools/lib/rules.h"
#include "tools/lib/signature_parts.h"

namespace vantor::syntax {
namespace {

using testing::run_rule;

auto type_rule = [](ParseStream& in) { return parse_type(in); };
// With `false` the type ends before a `+`, for places where the `+` belongs to what surrounds the
// type: `impl A + B` then takes 2 trees instead of 4.
auto type_no_plus = [](ParseStream& in) { return parse_type(in, false); };
// In Type style a `<` right after a name opens generic arguments, and the `Fn(A, B) -> C` form is
// read as part of the path.
auto type_path = [](ParseStream& in) { return parse_path(in, PathStyle::Type); };
// In Expr style a `<` may be a comparison, so arguments need the `::<` form: `a::b < c` stops
// after the 4 trees of `a::b`.
auto expr_path = [](ParseStream& in) { return parse_path(in, PathStyle::Expr); };
// Mod style takes no arguments at all, so `a<T>` ends after `a`.
auto mod_path = [](ParseStream& in) { return parse_path(in, PathStyle::Mod); };
// Generics and where clauses are optional: when the opening `<` or `where` is not there, these two
// rules succeed, consume nothing and print nothing.
auto generics = [](ParseStream& in) { return parse_generic_params(in); };
auto where_clause = [](ParseStream& in) { return parse_where_clause(in); };

struct Accepted {
  const char* source;
  size_t consumed;
};

TEST(SyntaxPath, AcceptsEveryStyleAndStopsWhereThePathEnds) {
  // A rule may stop before the end of the source, and the count shows where. `::` is taken only
  // together with a segment after it, so `a::*` consumes 1 tree and `a::b::{c, d}` consumes 4,
  // leaving the second `::` to the caller. Lifetimes count as two trees but the character literal
  // `'c'` as one.
  const Accepted type_cases[] = {
      {"a", 1},
      {"::std::vec::Vec<T>", 12},
      {"Vec<Vec<u8>>", 7},           // `>>` closes two lists
      {"Vec<Vec<Vec<u8>>>= x", 10},  // `>>>` then `=` left over
      {"Vec::<u8>::new", 9},
      {"HashMap<'a, K, V,>", 10},
      {"Foo<3, -1, { N + 1 }, true, 'c'>", 13},  // const arguments
      {"Iterator<Item = u8>", 6},
      {"Iterator<Item: Clone + Send>", 8},
      {"Tr<Assoc<'a> = &'a u8, N = 3>", 17},
      {"Fn(A, B) -> C", 5},
      {"FnMut() -> Box<dyn Fn()> + Send", 10},  // `+` belongs to the caller
      {"FnOnce(u8)", 2},
      {"<T as Trait>::Item", 8},
      {"<T>::f", 6},
      {"<Vec<T> as IntoIterator>::IntoIter<'a>", 15},
      {"crate::a", 4},
      {"super::super::b", 7},
      {"self::x", 4},
      {"Self::Output", 4},
      {"r#type::r#fn", 4},
      {"a::b::{c, d}", 4},  // a `use` tree is not a path
      {"a::*", 1},
  };
  for (const Accepted& c : type_cases) EXPECT_RULE_ACCEPTS(type_path, c.source, c.consumed);

  // The path ends before a `.` or a call's parentheses. In `collect::<Vec<_>>()` the 9 trees are
  // `collect`, `:`, `:`, `<`, `Vec`, `<`, `_`, `>`, `>`, and the `()` stays in the input.
  const Accepted expr_cases[] = {
      {"a::b < c", 4},  // no arguments without the turbofish
      {"Vec::<u8>::new", 9},
      {"iter.collect::<Vec<_>>()", 1},
      {"collect::<Vec<_>>()", 9},
      {"f(x)", 1},
      {"<T>::f", 6},
  };
  for (const Accepted& c : expr_cases) EXPECT_RULE_ACCEPTS(expr_path, c.source, c.consumed);

  const Accepted mod_cases[] = {
      {"vantor::main", 4},
      {"::core::prelude::v1::test", 12},
      {"a<T>", 1},
      {"crate", 1},
  };
  for (const Accepted& c : mod_cases) EXPECT_RULE_ACCEPTS(mod_path, c.source, c.consumed);
}

TEST(SyntaxPath, RejectsWithTheExpectedToken) {
  EXPECT_RULE_REJECTS(type_path, "1", "1:1-1:2 expected identifier");
  EXPECT_RULE_REJECTS(type_path, "", "call-site unexpected end of input, expected identifier");
  // Angle brackets are plain punctuation in the token stream, not groups, so a missing `>` is
  // first noticed by this rule, when the input runs out.
  EXPECT_RULE_REJECTS(type_path, "Vec<u8",
                      "call-site unexpected end of input, expected `,` or `>`");
  EXPECT_RULE_REJECTS(type_path, "Vec<u8 u16>", "1:8-1:11 expected `,` or `>`");
  // A `-` in an argument commits the rule to a negative literal, so the error lies on the `x`
  // after it and not on the `-`.
  EXPECT_RULE_REJECTS(type_path, "A< -x>", "1:5-1:6 expected literal");
  // A qualified `<T as Tr>` is not a path by itself; at least one `::` segment has to follow.
  EXPECT_RULE_REJECTS(type_path, "<T as Tr>", "call-site unexpected end of input, expected `::`");
  EXPECT_RULE_REJECTS(type_path, "::1", "1:3-1:4 expected identifier");
  // `fn` is refused as a segment although `crate` is accepted in the same style: some keywords can
  // be path segments, others cannot.
  EXPECT_RULE_REJECTS(mod_path, "fn", "1:1-1:3 expected identifier");
  // Parenthesised arguments end with their group, so only a `,` is named here, unlike the `,` or
  // `>` of an angle-bracket list.
  EXPECT_RULE_REJECTS(type_path, "Fn(A B)", "1:6-1:7 expected `,`");
}

TEST(SyntaxPath, SegmentsAndIsIdent) {
  testing::Lexed lexed = testing::lex_or_fail("::a::b<T>::c");
  ParseState state;
  ParseStream in(state, lexed.tokens);
  auto path = parse_path(in, PathStyle::Type);
  ASSERT_TRUE(path.ok());
  ASSERT_EQ(path->segments.size(), 3u);
  // `~` marks a punctuation character that is joined to the next one. The leading `::` is kept
  // apart from the segments, which is why there are three of them and not four.
  EXPECT_EQ(testing::dump_text(path->leading_colon), ":~ :");
  EXPECT_EQ(path->segments[1].ident.text(), "b");
  // A segment's arguments include their angle brackets. The `>` is shown as joined because `::c`
  // follows it directly in the source.
  EXPECT_EQ(testing::dump_text(path->segments[1].arguments), "< T >~");
  EXPECT_TRUE(path->segments[2].arguments.empty());
  EXPECT_FALSE(path->is_ident());

  struct IsIdent {
    const char* source;
    bool is_ident;
  };
  // True needs a single segment with no leading `::`, no arguments and no `<T>` in front. A raw
  // identifier and the keyword `crate` both qualify.
  const IsIdent cases[] = {{"flavor", true},    {"r#flavor", true}, {"crate", true},
                           {"::flavor", false}, {"a::b", false},    {"a<T>", false},
                           {"<T>::a", false}};
  for (const IsIdent& c : cases) {
    testing::Lexed l = testing::lex_or_fail(c.source);
    auto p = parse_all(l.tokens, type_path);
    ASSERT_TRUE(p.ok()) << c.source;
    EXPECT_EQ(p->is_ident(), c.is_ident) << c.source;
  }
}

TEST(SyntaxPath, PeekPath) {
  struct Peek {
    const char* source;
    bool path;
  };
  // The peek looks past a leading `::`, so `::a` is a path start and `::*` is not. `self` counts
  // as a segment, while `fn` and `_` do not.
  const Peek cases[] = {{"a", true},      {"::a", true}, {"self", true},
                        {"<T>::a", true}, {"1", false},  {"::*", false},
                        {"fn", false},    {"'a", false}, {"_", false}};
  for (const Peek& c : cases) {
    testing::Lexed l = testing::lex_or_fail(c.source);
    ParseState state;
    ParseStream in(state, l.tokens);
    EXPECT_EQ(peek_path(in), c.path) << c.source;
  }
}

TEST(SyntaxType, AcceptsEveryForm) {
  struct Case {
    const char* source;
    size_t consumed;
    TypeKind kind;
  };
  // Close neighbours in this table differ by one token: `(T)` is Paren but `(T,)` is a Tuple,
  // `[T]` is a Slice but a `;` makes it an Array, and a `!` after a path turns it into a Macro. A
  // bare path followed by `+` and a bound becomes a TraitObject.
  const Case cases[] = {
      {"u8", 1, TypeKind::Path},
      {"std::collections::HashMap<K, V>", 12, TypeKind::Path},
      {"&'a mut T", 5, TypeKind::Reference},
      {"&&T", 3, TypeKind::Reference},  // `&&` is two references
      {"&&'a mut [u8]", 6, TypeKind::Reference},
      {"*const T", 3, TypeKind::Pointer},
      {"*mut *const u8", 5, TypeKind::Pointer},
      {"[T]", 1, TypeKind::Slice},
      {"[u8; 4 * N]", 1, TypeKind::Array},
      {"[[u8; 2]; { N + 1 }]", 1, TypeKind::Array},
      {"()", 1, TypeKind::Tuple},
      {"(T,)", 1, TypeKind::Tuple},
      {"(A, B, C)", 1, TypeKind::Tuple},
      {"(T)", 1, TypeKind::Paren},
      {"fn()", 2, TypeKind::BareFn},
      {"unsafe extern \"C\" fn(x: u8, ...) -> i32", 8, TypeKind::BareFn},
      {"extern fn(_: u8)", 3, TypeKind::BareFn},
      {"for<'a> fn(&'a u8) -> &'a u8", 13, TypeKind::BareFn},
      {"fn(#[attr] u8, name: &str,)", 2, TypeKind::BareFn},
      {"impl Iterator<Item = u8> + 'a + Send", 12, TypeKind::ImplTrait},
      {"impl Sized + use<'a, T>", 10, TypeKind::ImplTrait},
      {"impl for<'a> Fn(&'a u8) -> u8", 11, TypeKind::ImplTrait},
      {"dyn A + B + 'a", 7, TypeKind::TraitObject},
      {"dyn ?Sized", 3, TypeKind::TraitObject},
      {"dyn (Fn()) + Send", 4, TypeKind::TraitObject},
      {"Box<dyn Fn() + Send + 'static>", 11, TypeKind::Path},
      {"!", 1, TypeKind::Never},
      {"_", 1, TypeKind::Infer},
      {"m!(a b c)", 3, TypeKind::Macro},
      {"a::m![x]", 6, TypeKind::Macro},
      {"Vec<Vec<u8>>", 7, TypeKind::Path},
      {"Option<&&str>", 6, TypeKind::Path},
      {"<T as Tr>::X", 8, TypeKind::Path},
      {"Self", 1, TypeKind::Path},
      {"Error + 'static", 4, TypeKind::TraitObject},  // left to the compiler to refuse
      {"Option<&(Error + 'static)>", 5, TypeKind::Path},
  };
  for (const Case& c : cases) {
    EXPECT_RULE_ACCEPTS(type_rule, c.source, c.consumed);
    // RuleRun carries no type kind, so the source is lexed and parsed a second time, with a fresh
    // state, to check it.
    testing::Lexed l = testing::lex_or_fail(c.source);
    ParseState state;
    ParseStream in(state, l.tokens);
    auto ty = parse_type(in);
    ASSERT_TRUE(ty.ok()) << c.source;
    EXPECT_EQ(ty->kind, c.kind) << c.source;
  }
}

TEST(SyntaxType, PlusOnlyWhereAllowed) {
  EXPECT_RULE_ACCEPTS(type_rule, "impl A + B", 4);
  EXPECT_RULE_ACCEPTS(type_no_plus, "impl A + B", 2);
  EXPECT_RULE_ACCEPTS(type_no_plus, "dyn A + 'a", 2);
  // Without permission for `+`, a bare path stays a path: only `A` is taken, and `+ 'a` remains.
  EXPECT_RULE_ACCEPTS(type_no_plus, "A + 'a", 1);
  EXPECT_RULE_ACCEPTS(type_rule, "u8 + 1", 1);         // no bound follows: the `+` is not taken
  EXPECT_RULE_ACCEPTS(type_rule, "&dyn A + Send", 3);  // `&` binds one bound
  // Parentheses lift the limit that `&` sets: inside the group both bounds are read, and the whole
  // is `&` plus one group, 2 trees.
  EXPECT_RULE_ACCEPTS(type_rule, "&(dyn A + Send)", 2);
}

TEST(SyntaxType, RejectsWithMessageAndSpan) {
  EXPECT_RULE_REJECTS(type_rule, "",
                      "call-site unexpected end of input, expected one of: "
                      "parentheses, square brackets, `&`, `*`, `!`, `_`, `fn`, "
                      "`unsafe`, `extern`, `for`, `impl`, `dyn`, type");
  EXPECT_RULE_REJECTS(type_rule, "*T", "1:2-1:3 expected `const` or `mut`");
  // The missing length is reported at the closing bracket, column 6, since the input that ran out
  // is the inside of the group.
  EXPECT_RULE_REJECTS(type_rule, "[u8; ]",
                      "1:6-1:7 unexpected end of input, expected an expression");
  EXPECT_RULE_REJECTS(type_rule, "[u8 4]", "1:5-1:6 expected `;`");
  // The length is one expression. `4 * N` passes above, but a second `4` with no operator is left
  // over, and the error points at it.
  EXPECT_RULE_REJECTS(type_rule, "[u8; 4 4]", "1:8-1:9 unexpected token");
  EXPECT_RULE_REJECTS(type_rule, "(u8 u16)", "1:5-1:8 expected `,`");
  EXPECT_RULE_REJECTS(type_rule, "fn", "call-site unexpected end of input, expected parentheses");
  // At the start of a type, `for<...>` can only introduce a function pointer. Bounds are
  // different: `impl for<'a> Fn(&'a u8) -> u8` is accepted above.
  EXPECT_RULE_REJECTS(type_rule, "for<'a> Tr", "1:9-1:11 expected `fn`");
  EXPECT_RULE_REJECTS(type_rule, "&mut",
                      "call-site unexpected end of input, expected one of: "
                      "parentheses, square brackets, `&`, `*`, `!`, `_`, `fn`, "
                      "`unsafe`, `extern`, `for`, `impl`, `dyn`, type");
  // The list names what may start a bound, not a type, because `dyn` has already settled the kind.
  EXPECT_RULE_REJECTS(type_rule, "dyn 1",
                      "1:5-1:6 expected one of: lifetime, trait, `?`, `for`, `use`");
}

// A type that reached us inside an invisible group is that group, printed as received.
TEST(SyntaxType, InvisibleGroupAroundAType) {
  testing::Lexed lexed = testing::lex_or_fail("Vec<&'a u8> x");
  // Wrap `&'a u8` in an invisible group: Vec < «& 'a u8» > x
  TokenStream inner;
  // The trees are `Vec` 0, `<` 1, `&` 2, `'` 3, `a` 4, `u8` 5, `>` 6 and `x` 7, so indices 2 to 5
  // are the reference type.
  for (size_t i = 2; i < 6; ++i) inner.push(lexed.tokens[i]);
  TokenStream outer;
  outer.push(lexed.tokens[0]);
  outer.push(lexed.tokens[1]);
  outer.push(TokenTree::group(Delimiter::None, inner, lexed.tokens[2].span()));
  outer.push(lexed.tokens[6]);
  outer.push(lexed.tokens[7]);

  testing::RuleRun run = testing::run_rule_on(outer, lexed.map, type_rule);
  ASSERT_TRUE(run.ok) << run.error;
  // `Vec`, `<`, the group and `>` make 4; the `x` shows that the rule stops after the type.
  EXPECT_EQ(run.consumed, 4u);
  EXPECT_EQ(run.printed_dump, run.consumed_dump);
  // Two dumps that had both lost the group would still be equal, so its presence is checked
  // separately.
  EXPECT_NE(run.printed_dump.find("«"), std::string::npos) << run.printed_dump;

  // The group on its own is a Group type; a group holding more than a type is looked through.
  TokenStream alone;
  alone.push(TokenTree::group(Delimiter::None, inner, lexed.tokens[2].span()));
  auto group = parse_all(alone, type_rule);
  ASSERT_TRUE(group.ok());
  EXPECT_EQ(group->kind, TypeKind::Group);
  ASSERT_EQ(group->tokens.size(), 1u);
  EXPECT_TRUE(group->tokens[0].is_group(Delimiter::None));

  TokenStream prefix;  // «Vec <» u8 > : the group is only part of a type
  prefix.push(TokenTree::group(Delimiter::None, TokenStream({lexed.tokens[0], lexed.tokens[1]}),
                               lexed.tokens[0].span()));
  // Indices 5 and 6 add `u8` and `>`, so the `<` opened inside the group is closed outside it.
  // Reading the group as a complete type cannot work here.
  prefix.push(lexed.tokens[5]);
  prefix.push(lexed.tokens[6]);
  auto looked_through = parse_all(prefix, type_rule);
  ASSERT_TRUE(looked_through.ok()) << looked_through.error().text();
  EXPECT_EQ(looked_through->kind, TypeKind::Path);
}

// A malformed type deep inside nested invisible groups is reported once, not read again at
// every level (which would take 2^depth readings).
TEST(SyntaxType, NestedInvisibleGroupsWithAnErrorAreReadOnce) {
  testing::Lexed lexed = testing::lex_or_fail("& * u8");
  // This is `* u8`, a pointer without `const` or `mut`. It becomes the innermost content, so the
  // fault is met at the very bottom.
  TokenStream stream({lexed.tokens[1], lexed.tokens[2]});
  // Each turn puts `&` in front of a group holding the previous stream. If every level read its
  // group twice, once as a type and once looked through, 60 levels would take 2^60 readings and
  // the test would not finish.
  for (int i = 0; i < 60; ++i)
    stream = TokenStream({lexed.tokens[0], TokenTree::group(Delimiter::None, stream, Span{0})});
  auto ty = parse_all(stream, type_rule);
  ASSERT_FALSE(ty.ok());
  EXPECT_EQ(testing::dump(ty.error(), lexed.map), "1:5-1:7 expected `const` or `mut`");
}

TEST(SyntaxGenerics, ParamsAndWhereClauses) {
  // An empty bound list (`T:`) and a trailing comma are both accepted. A const default may be a
  // literal, a negated literal, a braced block or a name.
  const Accepted params[] = {
      {"<'a, 'b: 'a + 'c, T: ?Sized + Clone, const N: usize = 3,> x", 28},
      {"<T: for<'a> Fn(&'a u8) -> u8, U = Vec<T>>", 21},
      {"<T: (Clone) + 'static, #[cfg(x)] 'a, const M: i32 = -1, const B: bool = { true }>", 28},
      {"<T: Iterator<Item: Send>,>", 11},
      {"<T:>", 4},
      {"<const N: usize = N2>", 8},
      {"(x)", 0},  // no `<`: nothing
  };
  for (const Accepted& c : params) EXPECT_RULE_ACCEPTS(generics, c.source, c.consumed);

  // The clause ends before `{` or `;`, which are not consumed: `where T: ;` gives `where`, `T`,
  // `:`, 3 trees. Bounds may be empty or end in a `+`.
  const Accepted wheres[] = {
      {"where T: Clone + Send, 'a: 'b, {}", 13},
      {"where for<'a> F: Fn(&'a u8), Vec<T>: Debug {}", 17},
      {"where T: ; ", 3},
      {"where <T as Tr>::X: Copy + , T: 'a", 17},
      {"{}", 0},
  };
  for (const Accepted& c : wheres) EXPECT_RULE_ACCEPTS(where_clause, c.source, c.consumed);

  EXPECT_RULE_REJECTS(generics, "<T U>", "1:4-1:5 expected `,` or `>`");
  EXPECT_RULE_REJECTS(generics, "<1>", "1:2-1:3 expected one of: lifetime, `const`, identifier");
  EXPECT_RULE_REJECTS(generics, "<T", "call-site unexpected end of input, expected `,` or `>`");
  // As in path arguments, `-` must be followed by a literal, so the error is at column 17, on the
  // `x`.
  EXPECT_RULE_REJECTS(generics, "<const N: i8 = -x>", "1:17-1:18 expected literal");
  EXPECT_RULE_REJECTS(where_clause, "where T Clone {}", "1:9-1:14 expected `:`");
}

}  // namespace
}  // namespace vantor::syntax
