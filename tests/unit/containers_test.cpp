// The core's own containers: the growable array, the optional value and the texts.
#include <gtest/gtest.h>

#include <string>

#include "adt/opt.h"
#include "adt/std_text.h"
#include "tokens/tokens.h"

namespace {

using vantor::Opt;
using vantor::Span;
using vantor::StrView;
using vantor::Text;
using vantor::TokenStream;
using vantor::TokenTree;
using vantor::Vec;

std::string joined(const Vec<Text>& v) {
  std::string out;
  for (const Text& t : v) out += vantor::std_string(t) + ",";
  return out;
}

TEST(Vec, GrowsKeepsOrderAndEditsInPlace) {
  Vec<Text> v;
  for (int i = 0; i < 40; ++i) v.push_back(vantor::to_text(static_cast<uint64_t>(i)));
  ASSERT_EQ(v.size(), 40u);
  EXPECT_EQ(v[0], "0");
  EXPECT_EQ(v[39], "39");
  v.truncate(3);
  v.insert_at(1, Text("x"));
  v.insert_at(4, Text("end"));
  EXPECT_EQ(joined(v), "0,x,1,2,end,");
  v.erase_at(0);
  EXPECT_EQ(joined(v), "x,1,2,end,");
  // Appending a run of the vector to itself, which may move its storage while it grows.
  v.append(v.begin(), v.end());
  EXPECT_EQ(joined(v), "x,1,2,end,x,1,2,end,");
  Vec<Text> moved(static_cast<Vec<Text>&&>(v));
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(moved.size(), 8u);
}

// Trees are moved by their bytes when a list grows: the shared contents must neither be freed
// nor lose an owner.
TEST(Vec, TreesMovedByTheirBytesKeepWhatTheyShare) {
  const std::string long_text(40, 'a');  // past the in-place size: held in a shared block
  TokenStream inner;
  inner.push(TokenTree::ident("x", Span{1}));
  TokenTree group = TokenTree::group(vantor::Delimiter::Brace, inner, Span{2});
  TokenStream s;
  for (int i = 0; i < 100; ++i) {
    s.push(group);
    s.push(TokenTree::literal(long_text, Span{3}));
  }
  TokenStream copy = s;
  s.clear();
  ASSERT_EQ(copy.size(), 200u);
  EXPECT_TRUE(copy[198].stream()[0].is_ident("x"));
  EXPECT_EQ(copy[199].text(), long_text);
  EXPECT_TRUE(group.stream()[0].is_ident("x"));
}

TEST(Opt, HoldsResetsAndCopies) {
  Opt<Text> a;
  EXPECT_FALSE(a.has_value());
  a = Text("value");
  Opt<Text> b = a;
  a.reset();
  EXPECT_FALSE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, "value");
  b = vantor::none;
  EXPECT_FALSE(b);
  EXPECT_EQ(Opt<int>(vantor::none).value_or(7), 7);
}

TEST(Text, BuildsComparesAndSlices) {
  Text t = "Failed to parse `" + Text(StrView("flavor")) + '`';
  t += " as string.";
  EXPECT_EQ(t, "Failed to parse `flavor` as string.");
  EXPECT_EQ(t.size(), 35u);
  EXPECT_EQ(t.c_str()[t.size()], '\0');
  t.pop_back();
  EXPECT_TRUE(t.ends_with("string"));
  EXPECT_EQ(t.substr(7, 5), "to pa");
  EXPECT_EQ(StrView("abc").find('c'), 2u);
  EXPECT_EQ(StrView("abc").find("bc"), 1u);
  EXPECT_EQ(StrView("abc").find('z'), StrView::npos);
  EXPECT_TRUE(StrView("ab") < StrView("abc"));
  EXPECT_TRUE(StrView("b") > StrView("abc"));
  Text one = "x";
  one.pop_back();
  EXPECT_TRUE(one.empty());
  EXPECT_EQ(vantor::to_text(0), "0");
  EXPECT_EQ(vantor::to_text(18446744073709551615u), "18446744073709551615");
}

}  // namespace
