// The core's own containers: the growable array, the optional value and the texts.
#include <gtest/gtest.h>

#include <stdint.h>

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "adt/opt.h"
#include "tokens/tokens.h"
#include "tools/lib/std_text.h"

namespace {

using vantor::Opt;
using vantor::Slice;
using vantor::Span;
using vantor::StrView;
using vantor::Text;
using vantor::TokenStream;
using vantor::TokenTree;
using vantor::Vec;

// What the elements of one test did to themselves.
struct Counts {
  int constructed = 0;
  int destroyed = 0;
  int copies = 0;
  int moves = 0;
  int misuses = 0;  // a copy, move, assignment or destruction of an element not alive
};

// An element that counts its constructions, destructions, copies and moves in the `Counts` it
// was made with, and notices a use of an element that is not alive: destroyed, or never built.
class Tracked {
 public:
  Tracked(Counts& counts, int value) : counts_(&counts), value_(value) { ++counts.constructed; }
  Tracked(const Tracked& other) : counts_(other.counts_), value_(other.value_) {
    other.check_alive();
    ++counts_->constructed;
    ++counts_->copies;
  }
  Tracked(Tracked&& other) noexcept : counts_(other.counts_), value_(other.value_) {
    other.check_alive();
    other.value_ = moved_from;
    ++counts_->constructed;
    ++counts_->moves;
  }
  Tracked& operator=(const Tracked& other) {
    check_alive();
    other.check_alive();
    value_ = other.value_;
    ++counts_->copies;
    return *this;
  }
  Tracked& operator=(Tracked&& other) noexcept {
    check_alive();
    other.check_alive();
    value_ = other.value_;
    other.value_ = moved_from;
    ++counts_->moves;
    return *this;
  }
  ~Tracked() {
    check_alive();
    alive_ = dead;
    ++counts_->destroyed;
  }

  int value() const { return value_; }
  static constexpr int moved_from = -1;

 private:
  static constexpr uint32_t live = 0x4C495645;
  static constexpr uint32_t dead = 0xDEADDEAD;
  void check_alive() const {
    if (alive_ != live) ++counts_->misuses;
  }

  Counts* counts_;
  int value_;
  uint32_t alive_ = live;
};

std::vector<int> values(const Vec<Tracked>& v) {
  std::vector<int> out;
  for (const Tracked& t : v) out.push_back(t.value());
  return out;
}

// Fills `v` with 0..n-1 and no room to spare, so that the next addition grows it.
void fill_to_capacity(Vec<Tracked>& v, Counts& counts, int n) {
  v.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v.push_back(Tracked(counts, i));
}

struct EditCase {
  const char* name;
  std::function<void(Vec<Tracked>&, Counts&)> edit;
  std::vector<int> expected;
};

// Each edit on a vector of elements that count themselves: the values come out as expected,
// and once the vector is gone every element constructed was destroyed exactly once.
TEST(Vec, EveryElementConstructedIsDestroyedOnce) {
  const std::vector<int> zero_to_39 = [] {
    std::vector<int> out;
    for (int i = 0; i < 40; ++i) out.push_back(i);
    return out;
  }();
  const EditCase cases[] = {
      {"growth by moves",
       [](Vec<Tracked>& v, Counts& c) {
         for (int i = 0; i < 40; ++i) v.push_back(Tracked(c, i));
       },
       zero_to_39},
      {"growth by copies",
       [](Vec<Tracked>& v, Counts& c) {
         for (int i = 0; i < 40; ++i) {
           const Tracked t(c, i);
           v.push_back(t);
         }
       },
       zero_to_39},
      {"insertion at the front, the middle and the end",
       [](Vec<Tracked>& v, Counts& c) {
         fill_to_capacity(v, c, 4);
         v.insert_at(0, Tracked(c, 10));
         v.insert_at(3, Tracked(c, 11));
         v.insert_at(v.size(), Tracked(c, 12));
       },
       {10, 0, 1, 11, 2, 3, 12}},
      {"erasure",
       [](Vec<Tracked>& v, Counts& c) {
         fill_to_capacity(v, c, 5);
         v.erase_at(0);
         v.erase_at(2);
         v.erase_at(v.size() - 1);
       },
       {1, 2}},
      {"truncation, pop_back and clear",
       [](Vec<Tracked>& v, Counts& c) {
         fill_to_capacity(v, c, 9);
         v.truncate(5);
         v.pop_back();
         v.truncate(4);
         Vec<Tracked> cleared;
         fill_to_capacity(cleared, c, 3);
         cleared.clear();
         EXPECT_TRUE(cleared.empty());
       },
       {0, 1, 2, 3}},
      {"appending the whole vector to itself while it grows",
       [](Vec<Tracked>& v, Counts& c) {
         fill_to_capacity(v, c, 4);
         v.append(v.begin(), v.end());
       },
       {0, 1, 2, 3, 0, 1, 2, 3}},
      {"appending a part of itself",
       [](Vec<Tracked>& v, Counts& c) {
         fill_to_capacity(v, c, 5);
         v.append(v.begin() + 1, v.begin() + 3);
       },
       {0, 1, 2, 3, 4, 1, 2}},
      {"push_back of its own element while it grows",
       [](Vec<Tracked>& v, Counts& c) {
         fill_to_capacity(v, c, 4);
         v.push_back(v[1]);
         while (v.size() < 8) v.push_back(Tracked(c, 9));  // to capacity 8 again
         v.push_back(vantor::move(v.back()));
       },
       {0, 1, 2, 3, 1, 9, 9, Tracked::moved_from, 9}},
      {"a moved-from vector, used again",
       [](Vec<Tracked>& v, Counts& c) {
         Vec<Tracked> from;
         fill_to_capacity(from, c, 3);
         v = vantor::move(from);
         EXPECT_TRUE(from.empty());
         from.push_back(Tracked(c, 7));
         Vec<Tracked> taken(vantor::move(from));
         EXPECT_TRUE(from.empty());
         v.append(taken.begin(), taken.end());
       },
       {0, 1, 2, 7}},
      {"copies and assignments",
       [](Vec<Tracked>& v, Counts& c) {
         fill_to_capacity(v, c, 3);
         Vec<Tracked> copy = v;
         copy.push_back(Tracked(c, 3));
         v = copy;
         const Vec<Tracked>& same = v;
         v = same;  // onto itself
         Vec<Tracked> other;
         fill_to_capacity(other, c, 2);
         other = vantor::move(copy);  // onto a vector that has elements
         v.assign(other.begin() + 1, other.end());
       },
       {1, 2, 3}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Counts counts;
    {
      Vec<Tracked> v;
      c.edit(v, counts);
      EXPECT_EQ(values(v), c.expected);
    }
    EXPECT_EQ(counts.misuses, 0);
    EXPECT_GT(counts.constructed, 0);
    EXPECT_EQ(counts.destroyed, counts.constructed);
  }
}

// Growth moves each element once and copies none.
TEST(Vec, GrowthMovesEachElementOnce) {
  Counts counts;
  {
    Vec<Tracked> v;
    fill_to_capacity(v, counts, 4);
    const Counts before = counts;
    v.push_back(Tracked(counts, 4));  // grows: the 4 elements move, the new one moves in twice
    EXPECT_EQ(counts.copies, before.copies);
    EXPECT_EQ(counts.moves - before.moves, 4 + 2);
    EXPECT_EQ(counts.destroyed - before.destroyed, 4 + 2);
  }
  EXPECT_EQ(counts.destroyed, counts.constructed);
}

// Vectors are moved by their bytes when a vector of them grows: their elements stay where they
// are, neither moved nor destroyed until the end.
TEST(Vec, VectorsOfVectorsGrowWithoutTouchingTheInnerElements) {
  static_assert(vantor::relocatable_by_bytes<Vec<Tracked>> && vantor::relocatable_by_bytes<Text>);
  Counts counts;
  {
    Vec<Vec<Tracked>> lists;
    for (int i = 0; i < 4; ++i) {
      lists.push_default();
      fill_to_capacity(lists.back(), counts, i + 1);
    }
    const Tracked* first = lists[0].data();
    const Counts before = counts;
    for (int i = 0; i < 30; ++i) lists.push_default();  // grows the outer vector three times
    lists.insert_at(0, Vec<Tracked>());
    lists.erase_at(0);
    EXPECT_EQ(counts.constructed, before.constructed);
    EXPECT_EQ(counts.destroyed, before.destroyed);
    EXPECT_EQ(lists[0].data(), first);
    EXPECT_EQ(values(lists[3]), (std::vector<int>{0, 1, 2, 3}));
    lists.truncate(2);
  }
  EXPECT_EQ(counts.misuses, 0);
  EXPECT_EQ(counts.destroyed, counts.constructed);
}

// The element types that are moved by their bytes share one growth path.
TEST(Vec, TriviallyCopyableElementsGrowInsertAndAppendThemselves) {
  struct Pair {
    int32_t a;
    char b;
  };
  static_assert(vantor::relocatable_by_bytes<Pair> && !vantor::relocatable_by_bytes<Tracked>);
  Vec<Pair> v;
  for (int i = 0; i < 1000; ++i) v.push_back(Pair{i, static_cast<char>(i)});
  v.append(v.begin() + 10, v.begin() + 20);
  v.insert_at(0, Pair{-1, 'x'});
  v.erase_at(1);
  ASSERT_EQ(v.size(), 1010u);
  EXPECT_EQ(v[0].a, -1);
  EXPECT_EQ(v[1].a, 1);
  EXPECT_EQ(v[999].a, 999);
  EXPECT_EQ(v[1000].a, 10);
  EXPECT_EQ(v.back().a, 19);
  EXPECT_EQ(v.back().b, 19);
  Vec<int> numbers;
  numbers.resize(3);
  numbers.append(numbers.begin(), numbers.end());
  numbers.resize(2);
  EXPECT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[1], 0);
}

// An element of the vector itself pushed while the vector grows: by its bytes (a trivially
// copyable element, and a vector of vectors) it moves with the block before it is copied.
TEST(Vec, OwnElementPushedWhileGrowingByBytes) {
  Vec<int64_t> numbers{10, 11, 12, 13};
  ASSERT_EQ(numbers.size(), 4u);
  numbers.reserve(4);
  while (numbers.size() < 64) numbers.push_back(numbers[numbers.size() - 4]);
  EXPECT_EQ(numbers[63], 13);
  EXPECT_EQ(numbers[60], 10);
  Counts counts;
  {
    Vec<Vec<Tracked>> lists;
    lists.push_default();
    fill_to_capacity(lists.back(), counts, 3);
    while (lists.size() < 20) lists.push_back(lists[lists.size() - 1]);
    lists.push_back(vantor::move(lists[0]));
    EXPECT_TRUE(lists[0].empty());
    EXPECT_EQ(values(lists[19]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(values(lists[20]), (std::vector<int>{0, 1, 2}));
  }
  EXPECT_EQ(counts.misuses, 0);
  EXPECT_EQ(counts.destroyed, counts.constructed);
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
  Counts counts;
  {
    Opt<Tracked> a;
    EXPECT_FALSE(a.has_value());
    a = Tracked(counts, 1);
    Opt<Tracked> b = a;
    a.reset();
    EXPECT_FALSE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->value(), 1);
    a.emplace(Tracked(counts, 2));
    a.emplace(Tracked(counts, 3));  // replaces the value held
    b = vantor::move(a);
    EXPECT_EQ(b->value(), 3);
    Opt<Tracked> c(vantor::move(b));
    EXPECT_EQ(c.value().value(), 3);
    b = vantor::none;
    EXPECT_FALSE(b);
  }
  EXPECT_EQ(counts.misuses, 0);
  EXPECT_EQ(counts.destroyed, counts.constructed);
  EXPECT_EQ(Opt<int>(vantor::none).value_or(7), 7);
  EXPECT_EQ(Opt<int>(4).value_or(7), 4);
}

// An optional plain value is itself plain: copied by its bytes, with no destructor to run.
TEST(Opt, OfPlainValuesIsPlain) {
  struct Pair {
    int first;
    unsigned second;
  };
  static_assert(__is_trivially_copyable(Opt<Pair>) && vantor::trivially_destructible<Opt<Pair>>);
  Opt<Pair> a;
  EXPECT_FALSE(a);
  a = Pair{1, 2};
  Opt<Pair> b = a;
  a.reset();
  EXPECT_FALSE(a.has_value());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->first, 1);
  EXPECT_EQ((*b).second, 2u);
  a.emplace(Pair{3, 4});
  b = a;
  EXPECT_EQ(b.value().first, 3);
  b = vantor::none;
  EXPECT_FALSE(b);
  EXPECT_EQ(a.value_or(Pair{5, 6}).second, 4u);
  EXPECT_EQ(b.value_or(Pair{5, 6}).second, 6u);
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
  EXPECT_EQ(t.substr(t.size()), "");
  EXPECT_EQ(StrView("abc").find('c'), 2u);
  EXPECT_EQ(StrView("abc").find("bc"), 1u);
  EXPECT_EQ(StrView("abc").find('z'), StrView::npos);
  EXPECT_TRUE(StrView("ab") < StrView("abc"));
  EXPECT_TRUE(StrView("b") > StrView("abc"));
  StrView v = "[x]";
  v.remove_prefix(1);
  v.remove_suffix(1);
  EXPECT_EQ(v, "x");
  Text one = "x";
  one.pop_back();
  EXPECT_TRUE(one.empty());
  EXPECT_EQ(vantor::to_text(0), "0");
  EXPECT_EQ(vantor::to_text(18446744073709551615u), "18446744073709551615");
}

// Each `{}` takes the next value, as given: a value's own braces stay as they are.
TEST(Text, FormatsValuesIntoTheirPlaces) {
  struct Case {
    const char* pattern;
    const char* first;
    const char* second;  // null: one value
    const char* expected;
  };
  const Case cases[] = {
      {"`{}` set multiple times.", "flavor", nullptr, "`flavor` set multiple times."},
      {"no macro with index {}", "9", nullptr, "no macro with index 9"},
      {"{}", "", nullptr, ""},
      {"a {} b", "{}", nullptr, "a {} b"},
      {"{ x } {}", "y", nullptr, "{ x } y"},
      {"`{}` (expected `{}`)", ")", "]", "`)` (expected `]`)"},
      {"{}{}", "ab", "cd", "abcd"},
  };
  for (const Case& c : cases) {
    const Text out = c.second ? vantor::format(c.pattern, c.first, c.second)
                              : vantor::format(c.pattern, c.first);
    EXPECT_EQ(out, c.expected) << c.pattern;
  }
}

// Texts convert implicitly into a standard `string_view` only; anything else is made by name.
TEST(Text, ConvertsImplicitlyOnlyToAStringView) {
  static_assert(std::is_convertible_v<StrView, std::string_view>);
  static_assert(std::is_convertible_v<const Text&, std::string_view>);
  static_assert(!std::is_convertible_v<const Text&, Slice<char>>);
  static_assert(!std::is_convertible_v<StrView, Slice<char>>);
  static_assert(!std::is_convertible_v<StrView, std::string>);
  static_assert(!std::is_convertible_v<const Text&, std::string>);
  const Text t = "bytes";
  const std::string_view view = t;
  EXPECT_EQ(view, "bytes");
  EXPECT_EQ(vantor::std_string(t), "bytes");
  const Slice<char> bytes(t.data(), t.size());
  EXPECT_EQ(bytes.size(), 5u);
}

#if defined(VANTOR_CHECKS)
struct DeathCase {
  const char* name;
  std::function<void()> misuse;
  const char* message;
};

// The checks of the test builds catch what the address sanitizer cannot see: an index past the
// size but inside the capacity.
TEST(ContainerChecks, AbortWithTheFailedCondition) {
  const DeathCase cases[] = {
      {"an index past the size",
       [] {
         Vec<int> v;
         v.reserve(8);
         v.push_back(1);
         (void)v[1];
       },
       "check failed: i < size_"},
      {"back() of an empty vector", [] { (void)Vec<int>().back(); }, "check failed: size_ > 0"},
      {"pop_back() of an empty vector", [] { Vec<int>().pop_back(); }, "check failed: size_ > 0"},
      {"truncation past the size", [] { Vec<int>{1}.truncate(2); }, "check failed: n <= size_"},
      {"insertion past the end", [] { Vec<int>{1}.insert_at(2, 0); }, "check failed: at <= size_"},
      {"erasure at the end", [] { Vec<int>{1}.erase_at(1); }, "check failed: at < size_"},
      {"assigning a vector its own elements",
       [] {
         Vec<int> v{1, 2};
         v.assign(v.begin(), v.end());
       },
       "check failed: first == last \\|\\| !vec_detail::points_into"},
      {"a slice past the end",
       [] {
         Vec<int> v{1, 2, 3};
         (void)Slice<int>(v).subspan(2, 2);
       },
       "check failed: at <= count && n <= count - at"},
      {"the value of an empty Opt", [] { (void)*Opt<int>(); }, "check failed: has_"},
      {"an index past a StrView", [] { (void)StrView("ab")[2]; }, "check failed: i < size_"},
      {"a StrView cut past its end", [] { StrView("ab").remove_prefix(3); },
       "check failed: n <= size_"},
      {"a Text indexed at its final 0",
       [] {
         Text t = "ab";
         (void)t[2];
       },
       "check failed: i < size\\(\\)"},
      {"pop_back() of an empty Text", [] { Text().pop_back(); }, "check failed: !empty\\(\\)"},
      {"more values than places to format them in", [] { (void)vantor::format("{}", "a", "b"); },
       "check failed: next == count"},
      {"growth past the address space", [] { Vec<int64_t>().reserve(static_cast<size_t>(-1) / 4); },
       "check failed: need <= "},
  };
  for (const DeathCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.misuse(), c.message);
  }
}
#else
TEST(ContainerChecks, AbortWithTheFailedCondition) {
  GTEST_SKIP() << "built without VANTOR_CHECKS";
}
#endif

}  // namespace
