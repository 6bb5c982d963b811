// Attributes, meta items, meta-item lists and visibilities.
#include <gtest/gtest.h>

#include "syntax/attr.h"
#include "syntax/visibility.h"
#include "syntax_rule_cases.h"
#include "tools/lib/rules.h"

namespace vantor::syntax {
namespace {

using testing::dump;
using testing::dump_text;
using testing::lex_or_fail;
using testing::Lexed;

auto visibility = [](ParseStream& in) { return parse_visibility(in); };

// Gives a whole list of attributes one `to_tokens`, which prints them in order with nothing
// between them, so that a rule yielding a list has a result that prints like a single node.
struct AttrsPrinted {
  vantor::Vec<Attribute> attrs;
  void to_tokens(TokenStream& out) const {
    for (const Attribute& a : attrs) a.to_tokens(out);
  }
};
// An error passes through untouched, so the rejecting cases below see the parser's own position
// and message. On success the list is moved, not copied, into the printable wrapper.
auto outer_attrs = [](ParseStream& in) -> Result<AttrsPrinted> {
  auto attrs = parse_outer_attributes(in);
  if (!attrs) return attrs.take_error();
  return AttrsPrinted{std::move(*attrs)};
};
auto inner_attrs = [](ParseStream& in) -> Result<AttrsPrinted> {
  auto attrs = parse_inner_attributes(in);
  if (!attrs) return attrs.take_error();
  return AttrsPrinted{std::move(*attrs)};
};

TEST(SyntaxAttribute, OuterAndInner) {
  // The number counts the top-level trees the rule consumes. An attribute is two of them, `#` and
  // its bracket group, so three attributes make 6 and `fn` is left for the next rule.
  EXPECT_RULE_ACCEPTS(outer_attrs, "#[a] #[b::c(x, y)] #[doc = \"text\"] fn", 6);
  EXPECT_RULE_ACCEPTS(outer_attrs, "#[a] #![b]", 2);  // stops at an inner attribute
  // A `#` without a bracket group after it starts no attribute: the rule succeeds with an empty
  // list and leaves the `#` in place instead of failing.
  EXPECT_RULE_ACCEPTS(outer_attrs, "# a", 0);
  EXPECT_RULE_ACCEPTS(inner_attrs, "#![allow(x)] #![b] #[c]", 6);
  EXPECT_RULE_ACCEPTS(inner_attrs, "#[c]", 0);
  EXPECT_RULE_ACCEPTS(outer_attrs, "#[unsafe(no_mangle)] #[cfg_attr(a, b = 1)] #[x = -1]", 6);

  EXPECT_RULE_REJECTS(outer_attrs, "#[1]", "1:3-1:4 expected identifier");
  EXPECT_RULE_REJECTS(outer_attrs, "#[a b]", "1:5-1:6 unexpected token");
  // With nothing inside the brackets, the end of input is reported at the closing bracket, column
  // 3.
  EXPECT_RULE_REJECTS(outer_attrs, "#[]", "1:3-1:4 unexpected end of input, expected identifier");

  // Both rules read from the same stream, so the order matters: the inner rule has to stop before
  // `#[outer = 1]` and leave it for the outer one. The other way round, the outer rule would stop
  // at `#!` and find nothing.
  Lexed lexed = lex_or_fail("#![inner] #[outer = 1]");
  ParseState state;
  ParseStream in(state, lexed.tokens);
  auto inner = parse_inner_attributes(in);
  auto outer = parse_outer_attributes(in);
  ASSERT_TRUE(inner.ok() && outer.ok());
  ASSERT_EQ(inner->size(), 1u);
  ASSERT_EQ(outer->size(), 1u);
  EXPECT_TRUE((*inner)[0].is_inner());
  EXPECT_FALSE((*outer)[0].is_inner());
  EXPECT_EQ((*inner)[0].meta()->kind, MetaKind::Path);
  EXPECT_EQ((*outer)[0].meta()->kind, MetaKind::NameValue);
  EXPECT_EQ((*outer)[0].meta()->literal()->value, "1");
  // An attribute spans from `#` to its brackets.
  EXPECT_EQ(dump(MacroError::spanning((*inner)[0], "m"), lexed.map), "1:1-1:10 m");
}

// The common forms are read straight off the bracket group; every form must give the meta item
// that the grammar gives for the same contents.
TEST(SyntaxAttribute, EveryFormReadsAsTheGrammarReadsIt) {
  // The list mixes contents that read as a meta item with some that must fail, such as `a b c`,
  // because both readings also have to agree on what they refuse.
  const char* const cases[] = {
      "#[a]",          "#[doc = \"text\"]", "#[allow(x, y)]", "#[a[1]]",      "#[a{}]",
      "#[r#type = 1]", "#[a = b]",          "#[a = -1]",      "#[a::b(x)]",   "#[unsafe(x)]",
      "#[crate]",      "#[self = 1]",       "#[a == 1]",      "#[a = 1 + 2]", "#[a b c]",
      "#[fn]",         "#[a => 1]",         "#[a (x) (y)]",   "#[a = true]",  "#[::a]",
  };
  for (const char* text : cases) {
    Lexed lexed = lex_or_fail(text);
    auto attrs = parse_all(lexed.tokens, parse_outer_attributes);
    ParseState state;
    // Tree 0 is the `#` and tree 1 the bracket group, whose contents go to the grammar alone.
    // Passing the closing bracket's span makes an end-of-input error land where the attribute
    // parser puts it.
    ParseStream in(state, lexed.tokens[1].stream(), lexed.tokens[1].span_close());
    auto meta = parse_meta(in);
    // `parse_meta` reads one item and may leave tokens behind. `finish` turns such a rest into an
    // error; without it `a b c` would pass here after `a` while the attribute is refused.
    Status rest = meta ? in.finish() : Status(meta.take_error());
    ASSERT_EQ(attrs.ok(), rest.ok()) << text;
    if (!attrs.ok()) {
      // A refused form has no meta item to compare, so the position and message of the two errors
      // are compared instead.
      EXPECT_EQ(dump(attrs.take_error(), lexed.map), dump(rest.take_error(), lexed.map)) << text;
      continue;
    }
    auto read = (*attrs)[0].meta();
    ASSERT_TRUE(read.ok()) << text;
    const Meta& fast = *read;
    EXPECT_EQ(fast.kind, meta->kind) << text;
    // From here on the two items are compared field by field, as text and kinds. Equal tokens
    // alone would not show that path, list, `=` and value were split at the same places.
    EXPECT_EQ(dump_text(fast.tokens), dump_text(meta->tokens)) << text;
    EXPECT_EQ(dump_text(fast.path.tokens), dump_text(meta->path.tokens)) << text;
    EXPECT_EQ(fast.path.segments.size(), meta->path.segments.size()) << text;
    EXPECT_EQ(dump_text(fast.path.leading_colon), dump_text(meta->path.leading_colon)) << text;
    EXPECT_EQ(dump_text(fast.list), dump_text(meta->list)) << text;
    EXPECT_EQ(dump_text(fast.eq), dump_text(meta->eq)) << text;
    EXPECT_EQ(fast.value.kind, meta->value.kind) << text;
    EXPECT_EQ(dump_text(fast.value.tokens), dump_text(meta->value.tokens)) << text;
  }
}

// What one item of a list should look like. `value` and `value_kind` are checked only for a
// NameValue item, so the other kinds pass an empty string and `{}`.
struct Item {
  MetaKind kind;
  const char* printed;  // the item's tokens
  const char* value;    // NameValue: the value's tokens
  ExprKind value_kind;
};

void expect_items(const char* source, std::vector<Item> expected) {
  Lexed lexed = lex_or_fail(source);
  auto items = parse_meta_list(lexed.tokens);
  ASSERT_TRUE(items.ok()) << source << ": " << dump(items.error(), lexed.map);
  // The sizes must match before the loop indexes `items` by the expected count. A failed ASSERT
  // leaves only this helper, so the calling test goes on with its next source.
  ASSERT_EQ(items->size(), expected.size()) << source;
  for (size_t i = 0; i < expected.size(); ++i) {
    const Meta& m = (*items)[i];
    EXPECT_EQ(m.kind, expected[i].kind) << source << " #" << i;
    EXPECT_EQ(dump_text(m.tokens), expected[i].printed) << source << " #" << i;
    if (m.kind == MetaKind::NameValue) {
      EXPECT_EQ(dump_text(m.value.tokens), expected[i].value) << source << " #" << i;
      EXPECT_EQ(m.value.kind, expected[i].value_kind) << source << " #" << i;
    }
  }
}

TEST(SyntaxMetaList, ItemsAndTheLiteralRule) {
  // An empty list is valid and has no items; it is not an end-of-input error.
  expect_items("", {});
  expect_items("multi_thread", {{MetaKind::Path, "multi_thread", "", {}}});
  expect_items(
      "flavor = \"current_thread\", worker_threads = 4,",
      {{MetaKind::NameValue, "flavor = \"current_thread\"", "\"current_thread\"", ExprKind::Lit},
       {MetaKind::NameValue, "worker_threads = 4", "4", ExprKind::Lit}});
  // `-1` is one literal only when nothing follows it in the whole list.
  expect_items("worker_threads = -1",
               {{MetaKind::NameValue, "worker_threads = - 1", "- 1", ExprKind::Lit}});
  // Even a trailing comma counts as something that follows: the printed tokens stay `- 1`, but the
  // kind changes from Lit to Unary.
  expect_items("worker_threads = -1,",
               {{MetaKind::NameValue, "worker_threads = - 1", "- 1", ExprKind::Unary}});
  expect_items("a = -1, b = 2", {{MetaKind::NameValue, "a = - 1", "- 1", ExprKind::Unary},
                                 {MetaKind::NameValue, "b = 2", "2", ExprKind::Lit}});
  expect_items("start_paused = true",
               {{MetaKind::NameValue, "start_paused = true", "true", ExprKind::Lit}});
  // A bare word is a path expression, so the kind tells `current_thread` from the string
  // `"current_thread"`.
  expect_items("flavor = current_thread", {{MetaKind::NameValue, "flavor = current_thread",
                                            "current_thread", ExprKind::Path}});
  // Keywords such as `crate` and `unsafe` are accepted as item paths. In the printed form `:~` is
  // a colon joined to the next token, so `::` reads `:~ :`.
  expect_items("crate = \"rt\", ::a::b = 1, unsafe",
               {{MetaKind::NameValue, "crate = \"rt\"", "\"rt\"", ExprKind::Lit},
                {MetaKind::NameValue, ":~ : a :~ : b = 1", "1", ExprKind::Lit},
                {MetaKind::Path, "unsafe", "", {}}});
  expect_items("flavor(\"multi_thread\"), a[1], b{}",
               {{MetaKind::List, "flavor (\"multi_thread\")", "", {}},
                {MetaKind::List, "a [1]", "", {}},
                {MetaKind::List, "b {}", "", {}}});
  // The comma in `f(1, 2)` lies inside a group, which is a single tree of the list, so it does not
  // end the item.
  expect_items("x = f(1, 2), y = { 3 }",
               {{MetaKind::NameValue, "x = f (1 , 2)", "f (1 , 2)", ExprKind::Call},
                {MetaKind::NameValue, "y = {3}", "{3}", ExprKind::Block}});
}

TEST(SyntaxMetaList, LiteralOfAnItem) {
  Lexed lexed = lex_or_fail("a = 0x10usize, b = x, c, d = -2");
  auto items = parse_meta_list(lexed.tokens);
  ASSERT_TRUE(items.ok());
  ASSERT_EQ(items->size(), 4u);
  // The value is the decimal reading without the suffix: `0x10usize` gives 16 and, separately,
  // `usize`.
  EXPECT_EQ((*items)[0].literal()->value, "16");
  EXPECT_EQ((*items)[0].literal()->suffix, "usize");
  // `b = x` has a value that is no literal and `c` has no value at all; both give an empty
  // optional.
  EXPECT_FALSE((*items)[1].literal().has_value());
  EXPECT_FALSE((*items)[2].literal().has_value());
  EXPECT_EQ((*items)[3].literal()->value, "-2");
  // The sign belongs to the literal, so its span starts at the `-` in column 30, not at the digit
  // in column 31.
  EXPECT_EQ(testing::describe((*items)[3].literal()->span(), lexed.map), "1:30");
  // A name-value item spans from its path to the last tree of its value.
  EXPECT_EQ(dump(MacroError::spanning((*items)[0], "m"), lexed.map), "1:1-1:14 m");
  EXPECT_EQ(dump(MacroError::spanning((*items)[3], "m"), lexed.map), "1:26-1:32 m");
  EXPECT_EQ(dump(MacroError::spanning((*items)[1].path, "m"), lexed.map), "1:16-1:17 m");
}

// A `macro_rules!` fragment (`worker_threads = $n` with `$n:literal`) reaches the list as an
// invisible group around the literal: it is that literal, whether more items follow or not.
TEST(SyntaxMetaList, LiteralInsideAnInvisibleGroup) {
  for (const char* value : {"4", "-2"}) {
    for (const char* rest : {"", ", m = 1"}) {
      Lexed lexed = lex_or_fail(std::string("n = ") + value + rest);
      // One past the last tree of the literal. `n` and `=` are trees 0 and 1; `4` is the single
      // tree 2, so the end is 3, while `-2` is two trees, `-` and `2`, so the end is 4.
      const size_t literal_end = std::string_view(value) == "4" ? 3 : 4;
      TokenStream args(Vec<TokenTree>(lexed.tokens.begin(), lexed.tokens.begin() + 2));
      TokenStream inner(
          Vec<TokenTree>(lexed.tokens.begin() + 2, lexed.tokens.begin() + literal_end));
      // The group gets a span of its own, so the `1:5` expected below shows that the literal's
      // position comes from the tokens inside and not from the group around them.
      args.push(TokenTree::group(Delimiter::None, std::move(inner), Span{4242}));
      for (size_t i = literal_end; i < lexed.tokens.size(); ++i) args.push(lexed.tokens[i]);
      auto items = parse_meta_list(args);
      ASSERT_TRUE(items.ok()) << value << rest;
      // `*rest` is the first character of the tail, which is the terminating zero for the empty
      // tail: one item then, two with `, m = 1`.
      ASSERT_EQ(items->size(), *rest ? 2u : 1u);
      vantor::Opt<Lit> lit = items->front().literal();
      ASSERT_TRUE(lit.has_value()) << value << rest;
      EXPECT_EQ(lit->value, value);
      EXPECT_EQ(testing::describe(lit->span(), lexed.map), "1:5") << value << rest;
    }
  }
  // A fragment holding more than a literal stays an expression that is not one.
  Lexed lexed = lex_or_fail("n = 1 + 2, m = 1");
  TokenStream args(Vec<TokenTree>(lexed.tokens.begin(), lexed.tokens.begin() + 2));
  // Trees 2 to 4 are `1`, `+` and `2`; the loop below goes on at tree 5, the comma.
  TokenStream inner(Vec<TokenTree>(lexed.tokens.begin() + 2, lexed.tokens.begin() + 5));
  args.push(TokenTree::group(Delimiter::None, std::move(inner), Span{4242}));
  for (size_t i = 5; i < lexed.tokens.size(); ++i) args.push(lexed.tokens[i]);
  auto items = parse_meta_list(args);
  ASSERT_TRUE(items.ok());
  EXPECT_FALSE(items->front().literal().has_value());
}

TEST(SyntaxMetaList, Rejects) {
  struct Case {
    const char* source;
    const char* error;
  };
  // After a complete item only a comma or the end may follow, so a leftover token is reported as a
  // missing comma at that token. A comma may trail the last item, but two in a row leave an empty
  // item, which is refused.
  const Case cases[] = {
      {"a b", "1:3-1:4 expected `,`"},
      {"a = 1 2", "1:7-1:8 expected `,`"},
      {"a = \"x\" \"y\"", "1:9-1:12 expected `,`"},
      {"a, , b", "1:4-1:5 expected identifier"},
      {"a = #[x] 1", "1:5-1:6 unexpected attribute inside of attribute"},
      {"a = 1, b = #[x]", "1:12-1:13 unexpected attribute inside of attribute"},
      {"a() b", "1:5-1:6 expected `,`"},
      {"1 = a", "1:1-1:2 expected identifier"},
      {"a<T>", "1:2-1:3 expected `,`"},
  };
  for (const Case& c : cases) {
    Lexed lexed = lex_or_fail(c.source);
    auto items = parse_meta_list(lexed.tokens);
    ASSERT_FALSE(items.ok()) << c.source;
    EXPECT_EQ(dump(items.error(), lexed.map), c.error) << c.source;
  }
  // Nothing encloses this list, so there is no closing delimiter to point at and the error falls
  // back to the call site.
  Lexed lexed = lex_or_fail("flavor = ");
  auto missing = parse_meta_list(lexed.tokens);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(testing::describe(missing.error().start(), lexed.map), "call-site");
  EXPECT_TRUE(missing.error().text().starts_with("unexpected end of input, "))
      << missing.error().text();
}

TEST(SyntaxVisibility, Forms) {
  struct Case {
    const char* source;
    size_t consumed;
    VisibilityKind kind;
  };
  // The parentheses belong to the visibility only when they hold just `crate`, `self` or `super`,
  // or `in` with a path. Otherwise only `pub` is consumed and the group stays for the next rule,
  // without an error: `pub(crate, x)` and `pub(in)` both consume 1 tree, not 2.
  const Case cases[] = {
      {"fn", 0, VisibilityKind::Inherited},
      {"pub fn", 1, VisibilityKind::Public},
      {"pub(crate) fn", 2, VisibilityKind::Crate},
      {"pub(self) fn", 2, VisibilityKind::Self},
      {"pub(super) fn", 2, VisibilityKind::Super},
      {"pub(in crate::a::b) fn", 2, VisibilityKind::In},
      {"pub(in super) fn", 2, VisibilityKind::In},
      {"pub (crate::X, Y)", 1, VisibilityKind::Public},  // a tuple field type follows
      {"pub (u8)", 1, VisibilityKind::Public},
      {"pub(crate, x)", 1, VisibilityKind::Public},
      {"pub(in)", 1, VisibilityKind::Public},
  };
  for (const Case& c : cases) {
    EXPECT_RULE_ACCEPTS(visibility, c.source, c.consumed);
    // The source is parsed a second time on a fresh stream to reach the result's kind, which the
    // check of the consumed count does not compare.
    Lexed lexed = lex_or_fail(c.source);
    ParseState state;
    ParseStream in(state, lexed.tokens);
    auto vis = parse_visibility(in);
    ASSERT_TRUE(vis.ok()) << c.source;
    EXPECT_EQ(vis->kind, c.kind) << c.source;
  }
}

}  // namespace
}  // namespace vantor::syntax
