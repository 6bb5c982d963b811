// The function record: head parsed, body cut into statement chunks at top-level `;` without
// being entered, and printed back with inner attributes moved in front of the item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/expand.h"
#include "entry/front_ends.h"
#include "entry/item_fn.h"
#include "test_support.h"

namespace vantor::entry {
namespace {

using testing::dump;
using testing::dump_text;
using testing::lex_or_fail;
using testing::Lexed;

Result<ItemFn> parse_item(const TokenStream& tokens) {
  return syntax::parse_all(tokens, ItemFn::parse);
}

std::string chunks_of(const ItemFn& item) {
  std::string out;
  for (size_t i = 0; i < item.statements.size(); ++i) {
    vantor::Slice<TokenTree> chunk = item.statement(i);
    if (i > 0) out += " | ";
    out +=
        dump_text(TokenStream(vantor::Vec<TokenTree>(chunk.data(), chunk.data() + chunk.size())));
  }
  return out;
}

TEST(EntryItemFn, StatementChunks) {
  const std::pair<const char*, const char*> cases[] = {
      {"{}", ""},
      {"{ #![a] #![b] }", ""},
      {"{ let a = 1; a }", "let a = 1 ; | a"},
      {"{ let a = 1; }", "let a = 1 ;"},
      {"{ if c { f(); } g(); }", "if c {f () ;} g () ;"},
      {"{ ;; }", ";~ | ;"},
      {"{ x.await }", "x . await"},
      {"{ a(); b; c }", "a () ; | b ; | c"},
      {"{ [1; 2]; (x; y) }", "[1 ; 2] ; | (x ; y)"},
      {"{ #![c] f(); }", "f () ;"},
      // Only the leading inner attributes are read; a later one stays in its chunk.
      {"{ f(); #![c] }", "f () ; | #~ ! [c]"},
      // Tokens that are no Rust statements are accepted as they are.
      {"{ let = ; + fn }", "let = ; | + fn"},
  };
  for (const auto& [body, expected] : cases) {
    const std::string source = std::string("fn f() ") + body;
    Result<TokenStream> tokens = lex(source, call_site);
    ASSERT_TRUE(tokens.ok()) << body;
    auto item = parse_item(*tokens);
    ASSERT_TRUE(item.ok()) << body << ": " << item.error().text();
    EXPECT_EQ(chunks_of(*item), expected) << body;
    for (size_t i = 0; i + 1 < item->statements.size(); ++i) {
      EXPECT_TRUE(item->statement(i).back().is_punct(';')) << body;
    }
  }
}

// The generic parameters, the return type and the where clause are taken as received: angle
// brackets are counted (an arrow's `>` closes none), and a brace group inside them or inside a
// group is no body.
TEST(EntryItemFn, SignatureRangesEndAtTheBody) {
  struct Case {
    const char* source;
    const char* rest;  // generics, arrow, return type and where clause (`~`: joint)
    size_t statements;
  };
  const Case cases[] = {
      {"fn f<F: Fn() -> u8, const N: usize = { 3 }>(f: F) {}",
       "< F : Fn () -~ > u8 , const N : usize = {3} >", 0},
      {"fn f() -> S<{ 3 }> { x }", "-~ > S < {3} >", 1},
      {"fn f() -> impl Fn() -> [u8; { 2 }] where T: Tr<{ 1 }>, [(); 2]: Sized { x; y }",
       "-~ > impl Fn () -~ > [u8 ; {2}] where T : Tr < {1} >~ , [() ; 2] : Sized", 2},
  };
  for (const Case& c : cases) {
    Lexed in = lex_or_fail(c.source);
    auto item = parse_item(in.tokens);
    ASSERT_TRUE(item.ok()) << c.source << ": " << item.error().text();
    const syntax::Signature& sig = item->signature;
    TokenStream rest = sig.generics;
    rest.append(sig.arrow);
    rest.append(sig.output);
    rest.append(sig.where_clause);
    EXPECT_EQ(dump_text(rest), c.rest) << c.source;
    EXPECT_EQ(item->statements.size(), c.statements) << c.source;
  }
}

TEST(EntryItemFn, ParseErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"fn f();", "1:7-1:8 expected curly braces"},
      {"fn f()", "call-site unexpected end of input, expected curly braces"},
      {"fn f() -> u8 ;", "1:14-1:15 expected curly braces"},
      {"fn f() {} x", "1:11-1:12 unexpected token"},
      {"fn f() {} {}", "1:11-1:13 unexpected token"},
      {"fn f() { #![=] }", "1:13-1:14 expected identifier"},
      // Items that are not functions fail where they leave the function's head.
      {"pub(crate) struct S;", "1:12-1:18 expected `fn`"},
      {"const X: u8 = 1;", "1:7-1:8 expected `fn`"},
      {"unsafe impl Send for S {}", "1:8-1:12 expected `fn`"},
      {"extern crate alloc;", "1:8-1:13 expected `fn`"},
      {"extern \"C\" { fn g(); }", "1:12-1:23 expected `fn`"},
      {"fn <T>() {}", "1:4-1:5 expected identifier"},
      {"fn f<T> {}", "1:9-1:11 expected parentheses"},
  };
  for (const auto& [source, expected] : cases) {
    Lexed in = lex_or_fail(source);
    auto item = parse_item(in.tokens);
    ASSERT_FALSE(item.ok()) << source;
    EXPECT_EQ(dump(item.error(), in.map), expected) << source;
  }
  Lexed not_fn = lex_or_fail("struct S;");
  EXPECT_FALSE(parse_item(not_fn.tokens).ok());
}

TEST(EntryItemFn, AttributesInOrderAndInnerOnesPrintedAsOuter) {
  Lexed in = lex_or_fail("#[a] #[b] pub fn f() { #![c] #![d] x }");
  auto item = parse_item(in.tokens);
  ASSERT_TRUE(item.ok()) << item.error().text();
  std::string names;
  for (const auto* list : {&item->outer_attributes, &item->inner_attributes}) {
    for (const syntax::Attribute& attr : *list) {
      names += dump_text(attr.meta()->tokens) + (attr.is_inner() ? "! " : " ");
    }
  }
  EXPECT_EQ(names, "a b c! d! ");

  TokenStream prefix, body, tail;
  prefix.push(TokenTree::ident("P", call_site));
  body.push(TokenTree::ident("B", call_site));
  tail.push(TokenTree::ident("T", call_site));
  TokenStream out =
      std::move(*item).into_tokens(std::move(prefix), std::move(body), std::move(tail));
  EXPECT_EQ(dump(out, in.map),
            "#@1:1 [a@1:3]@1:2-1:5 #@1:6 [b@1:8]@1:7-1:10 #@1:24 [c@1:27]@1:26-1:29 #@1:30 "
            "[d@1:33]@1:32-1:35 "
            "P@call-site pub@1:11-1:14 fn@1:15-1:17 f@1:18 ()@1:19-1:21 "
            "{B@call-site T@call-site}@1:22-1:39");
}

// Hands out groups unopened and records which of them get opened.
struct RecordingSource : GroupSource {
  std::vector<TokenStream> contents;
  mutable std::vector<uint32_t> opened;

  TokenStream open(uint32_t handle) const override {
    opened.push_back(handle);
    return contents[handle];
  }
  // `stream` with every group replaced by an unopened one; handles in source order.
  TokenStream hide(const TokenStream& stream) {
    TokenStream out;
    for (const TokenTree& tree : stream) {
      if (!tree.is_group()) {
        out.push(tree);
        continue;
      }
      const auto handle = static_cast<uint32_t>(contents.size());
      contents.emplace_back();
      contents[handle] = hide(tree.stream());
      out.push(TokenTree::unopened_group(tree.delimiter(), tree.span(), tree.span_open(),
                                         tree.span_close(), handle, this));
    }
    return out;
  }
};

TEST(EntryItemFn, BodyGoesBackAsReceivedWithoutOpeningNestedGroups) {
  // Groups are numbered as met, each before the groups inside it.
  Lexed in = lex_or_fail("async fn t() { if c { f(x); } g([1; 2]); }");
  RecordingSource source;
  TokenStream item = source.hide(in.tokens);
  const uint32_t params = 0, body = 1;
  ASSERT_TRUE(item[3].is_group(Delimiter::Parenthesis));
  ASSERT_EQ(item[3].origin(), params);
  ASSERT_EQ(item[4].origin(), body);

  TokenStream out = test(TokenStream{}, item, true);
  // Only the body's top level was read: the parameter list of a `test` is never looked into.
  EXPECT_EQ(source.opened, (std::vector<uint32_t>{body}));
  // The generated body holds `let body = async B ;` with B the received tree itself.
  const TokenTree& outer = out.back();
  ASSERT_TRUE(outer.is_group(Delimiter::Brace));
  const TokenTree& b = outer.stream()[4];
  EXPECT_EQ(b.origin(), body);
  // (Dumping opens the groups, so this comes after the check above.)
  TokenStream head(Vec<TokenTree>(outer.stream().begin(), outer.stream().begin() + 7));
  EXPECT_EQ(dump_text(head), "let body = async {if c {f (x) ;} g ([1 ; 2]) ;} ; vantor");
}

TEST(EntryItemFn, BodyWithInnerAttributesIsRebuiltWithTheBraceSpan) {
  Lexed in = lex_or_fail("fn f() { #![allow(x)] a(); b }");
  auto item = parse_item(in.tokens);
  ASSERT_TRUE(item.ok());
  TokenStream out;
  item->body().to_tokens(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].origin(), no_origin);
  EXPECT_EQ(dump(out, in.map), "{a@1:23 ()@1:24-1:26 ;@1:26 b@1:28}@1:8-1:31");

  Lexed empty = lex_or_fail("fn f() { #![allow(x)] }");
  auto bare = parse_item(empty.tokens);
  ASSERT_TRUE(bare.ok());
  TokenStream printed;
  bare->body().to_tokens(printed);
  EXPECT_EQ(dump(printed, empty.map), "{}@1:8-1:24");
}

}  // namespace
}  // namespace vantor::entry
