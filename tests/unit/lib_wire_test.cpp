// The buffer codec and the C ABI entry point, driven as the bridge drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib/abi.h"
#include "lib/wire.h"
#include "tools/lib/std_text.h"

namespace {

using vantor::Delimiter;
using vantor::Spacing;
using vantor::Span;
using vantor::TokenStream;
using vantor::TokenTree;
using Bytes = std::vector<uint8_t>;

// Builds buffers the way a host would write them.
struct Buf {
  // Each writer appends here and returns *this, so a buffer can be written as one chain, even on a
  // temporary: `Buf{}.u32(1).ident("a", 0, 0).b`. Counts are not derived from what follows; the
  // caller writes them, which lets tests build buffers whose counts are wrong.
  Bytes b;
  Buf& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Low byte first, whatever the machine's own byte order: u32(1000) appends E8 03 00 00.
  Buf& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  // The length counts bytes, not characters: "é" is written as 02 00 00 00 C3 A9.
  Buf& text(std::string_view s) {
    u32(uint32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // Tag 1, span, handle, then the text with its length: 13 bytes plus the text.
  Buf& ident(std::string_view s, uint32_t span, uint32_t handle) {
    return u8(1).u32(span).u32(handle).text(s);
  }
  // Tag 2 and 11 bytes in all. Spacing 1 decodes as Joint; 2 is out of range and must be refused.
  Buf& punct(char c, uint8_t spacing, uint32_t span, uint32_t handle) {
    return u8(2).u8(uint8_t(c)).u8(spacing).u32(span).u32(handle);
  }
  Buf& literal(std::string_view s, uint32_t span, uint32_t handle) {
    return u8(3).u32(span).u32(handle).text(s);
  }
  // Tag 0, 18 bytes. Delimiter 0 is a parenthesis, 1 a brace, 2 a bracket; 4 is out of range. With
  // handle 0xFFFFFFFF the contents must follow at once as a count and its trees; with another
  // handle nothing follows, and the contents come from the group source when they are read.
  Buf& group(uint8_t delim, uint32_t span, uint32_t open, uint32_t close, uint32_t handle) {
    return u8(0).u8(delim).u32(span).u32(open).u32(close).u32(handle);
  }
  // Tags 5 and 6 have the layout of ident and literal without the text, which has to be asked for
  // by handle.
  Buf& bare_ident(uint32_t span, uint32_t handle) { return u8(5).u32(span).u32(handle); }
  Buf& bare_literal(uint32_t span, uint32_t handle) { return u8(6).u32(span).u32(handle); }
  // The contents follow as a stream.
  Buf& opened_group(uint8_t delim, uint32_t span, uint32_t handle) {
    // Tag 7 carries both a real handle and its contents. One span is written three times, for the
    // whole group, its opening and its closing.
    return u8(7).u8(delim).u32(span).u32(span).u32(span).u32(handle);
  }
};

// A host whose groups are buffers kept by handle; counts how often each is opened.
struct FakeHost final : vantor::GroupSource {
  std::map<uint32_t, Bytes> groups;
  // Mutable, like `fault`, because open() is const in the interface and still has to record what
  // happened.
  mutable std::map<uint32_t, int> opened;
  mutable vantor::Text fault;
  TokenStream open(uint32_t handle) const override {
    ++opened[handle];
    // at() throws for a handle the test did not set up, so an unexpected open ends the test
    // instead of passing as an empty group.
    const Bytes& b = groups.at(handle);
    // Passing `this` on lets groups inside the opened one be opened through the same host, so the
    // host has to outlive any tree that may still be opened.
    return vantor::wire::decode_stream(b.data(), b.size(), this, fault);
  }
};

Bytes encoded(const TokenStream& s) {
  vantor::Vec<uint8_t> out;
  vantor::Text fault;
  vantor::wire::encode_stream(s, out, fault);
  // An EXPECT does not stop the helper, so after a fault the caller's comparison still runs on
  // whatever bytes were written.
  EXPECT_TRUE(fault.empty()) << vantor::std_string(fault.view());
  return Bytes(out.begin(), out.end());
}

// The fault of decoding `b`, empty if it decoded.
std::string decode_fault(const Bytes& b, const vantor::GroupSource* src = nullptr) {
  vantor::Text fault;
  TokenStream s = vantor::wire::decode_stream(b.data(), b.size(), src, fault);
  if (!fault.empty()) {
    // A fault and trees exclude each other: trees read before the bad byte must not leak out as a
    // partial result.
    EXPECT_TRUE(s.empty()) << "a refused buffer gave trees";
  }
  return vantor::std_string(fault.view());
}

// For buffers that should decode. A fault is reported without ending the test, which is why
// callers assert the size before they index the result.
TokenStream decode(const Bytes& b, const vantor::GroupSource* src = nullptr) {
  vantor::Text fault;
  TokenStream s = vantor::wire::decode_stream(b.data(), b.size(), src, fault);
  EXPECT_TRUE(fault.empty()) << vantor::std_string(fault.view());
  return s;
}

TEST(WireDecode, ReadsEveryKindWithSpansHandlesAndRawText) {
  Buf in;
  // The count covers the top level alone. The ident inside the last group belongs to that group's
  // own count of 1.
  in.u32(5)
      .ident("r#type", 1, 10)
      .punct(':', 1, 2, 11)
      .literal("b\"\\xff\"", 3, 12)
      .group(1, 4, 5, 6, 13)
      .group(2, 7, 8, 9, 0xFFFFFFFF)
      .u32(1)
      .ident("é", 9, 14);
  FakeHost host;
  TokenStream s = decode(in.b, &host);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_TRUE(s[0].is_ident("r#type"));
  EXPECT_EQ(s[0].span(), Span{1});
  EXPECT_EQ(s[0].origin(), 10u);
  EXPECT_TRUE(s[1].is_punct(':'));
  EXPECT_EQ(s[1].spacing(), Spacing::Joint);
  // A literal keeps its source spelling; the escape \xff is four characters here, not one byte.
  EXPECT_EQ(s[2].text(), "b\"\\xff\"");
  EXPECT_EQ(s[2].origin(), 12u);
  // A handled group stays unopened, with all three spans and its handle as origin.
  EXPECT_TRUE(s[3].is_group(Delimiter::Brace));
  EXPECT_FALSE(s[3].is_opened());
  EXPECT_EQ(s[3].span_open(), Span{5});
  EXPECT_EQ(s[3].span_close(), Span{6});
  EXPECT_EQ(s[3].origin(), 13u);
  // An inline group is decoded in place and has no origin.
  EXPECT_TRUE(s[4].is_group(Delimiter::Bracket));
  EXPECT_TRUE(s[4].is_opened());
  EXPECT_EQ(s[4].origin(), vantor::no_origin);
  ASSERT_EQ(s[4].stream().size(), 1u);
  EXPECT_TRUE(s[4].stream()[0].is_ident("é"));
}

TEST(WireDecode, OpensAnUnopenedGroupOnceThroughItsSource) {
  FakeHost host;
  // Two levels behind handles: group 7 holds group 8, which holds the literal. Each level is
  // fetched when its contents are first read.
  host.groups[7] = Buf{}.u32(1).group(0, 1, 1, 1, 8).b;
  host.groups[8] = Buf{}.u32(1).literal("42", 2, 9).b;
  TokenStream s = decode(Buf{}.u32(1).group(3, 0, 0, 0, 7).b, &host);
  // The copy is taken while the group is still unopened, so opening it through the copy shows
  // whether the two share state.
  TokenTree copy = s[0];
  const TokenStream& inner = copy.stream();
  EXPECT_TRUE(s[0].is_opened());  // copies share their contents
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].stream()[0].text(), "42");
  (void)s[0].stream();
  // The group was read through the copy and again through s[0], yet the host was asked once.
  EXPECT_EQ(host.opened[7], 1);
  EXPECT_EQ(host.opened[8], 1);
}

TEST(WireDecode, RefusesMalformedBuffers) {
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty buffer", {}},
      {"truncated count", {1, 0}},
      {"count without trees", Buf{}.u32(1).b},
      {"count beyond buffer", Buf{}.u32(1000).ident("a", 0, 0).b},
      {"bad tag", Buf{}.u32(1).u8(9).u32(0).u32(0).b},
      {"original in input", Buf{}.u32(1).u8(4).u32(3).u32(0).u32(0).b},
      {"shared original in input", Buf{}.u32(1).u8(8).u32(3).u32(0).u32(0).b},
      {"bad delimiter", Buf{}.u32(1).group(4, 0, 0, 0, 0xFFFFFFFF).u32(0).b},
      {"bad spacing", Buf{}.u32(1).punct('+', 2, 0, 0).b},
      {"non-ASCII punct", Buf{}.u32(1).punct(char(0xC3), 0, 0, 0).b},
      {"truncated text", Buf{}.u32(1).u8(1).u32(0).u32(0).u32(10).u8('a').b},
      {"invalid UTF-8", Buf{}.u32(1).ident("\xC3\x28", 0, 0).b},
      {"overlong UTF-8", Buf{}.u32(1).ident("\xC0\xAF", 0, 0).b},
      {"surrogate UTF-8", Buf{}.u32(1).ident("\xED\xA0\x80", 0, 0).b},
      {"UTF-8 cut at end", Buf{}.u32(1).literal("\"\xE2\x82", 0, 0).b},
      {"empty ident", Buf{}.u32(1).ident("", 0, 0).b},
      {"inline group short", Buf{}.u32(1).group(0, 0, 0, 0, 0xFFFFFFFF).u32(2).ident("a", 0, 0).b},
      {"trailing bytes", Buf{}.u32(1).ident("a", 0, 0).u8(0).b},
      {"unopened group without host", Buf{}.u32(1).group(0, 0, 0, 0, 5).b},
      {"opened group without handle", Buf{}.u32(1).opened_group(2, 0, 0xFFFFFFFF).u32(0).b},
      {"opened group short", Buf{}.u32(1).opened_group(2, 0, 5).u32(1).b},
  };
  for (const auto& [name, bytes] : cases) {
    // rfind with position 0 matches at the start or not at all, so this checks the prefix and
    // leaves the exact reason and byte offset open. No source is passed, which is what makes the
    // group with handle 5 a fault.
    EXPECT_EQ(decode_fault(bytes).rfind("malformed token buffer: ", 0), 0u) << name;
  }
}

TEST(WireDecode, DeepInlineNestingIsRefusedWithoutRecursion) {
  Buf deep;
  deep.u32(1);
  // Far beyond the limit, and enough levels that a decoder calling itself for each one would be
  // likely to exhaust the stack.
  const int levels = 200000;
  for (int i = 0; i < levels; ++i) deep.group(0, 0, 0, 0, 0xFFFFFFFF).u32(1);
  deep.ident("x", 0, 0);
  // Each level takes 22 bytes, 18 for the group and 4 for its count, after the 4 bytes of the
  // outer count. The offset is therefore the tag of the first group beyond max_inline_depth, so
  // decoding stops there and does not read on to the innermost level.
  EXPECT_EQ(decode_fault(deep.b), "malformed token buffer: groups nested too deeply at byte " +
                                      std::to_string(4 + 22 * vantor::wire::max_inline_depth));

  Buf ok;
  ok.u32(1);
  // Exactly max_inline_depth groups, the deepest one with a count of 0, must still decode.
  // Together with the case above this pins the limit from both sides.
  for (uint32_t i = 0; i < vantor::wire::max_inline_depth; ++i)
    ok.group(0, 0, 0, 0, 0xFFFFFFFF).u32(i + 1 == vantor::wire::max_inline_depth ? 0 : 1);
  EXPECT_EQ(decode_fault(ok.b), "");
}

// A group sent opened has its contents at once, no source asked, and still goes back as ORIGINAL.
TEST(WireDecode, AnOpenedGroupHasItsContentsAndItsHandle) {
  FakeHost host;
  // The buffer is a temporary that is gone after this statement, while the trees are read below.
  // Decoded trees must therefore hold their own text and not point into the input.
  TokenStream s = decode(Buf{}
                             .u32(2)
                             .punct('#', 0, 1, 10)
                             .opened_group(2, 2, 11)
                             .u32(2)
                             .ident("allow", 3, 12)
                             .group(0, 4, 4, 4, 13)
                             .b,
                         &host);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(s[1].is_group(Delimiter::Bracket));
  EXPECT_TRUE(s[1].is_opened());
  EXPECT_EQ(s[1].origin(), 11u);
  EXPECT_EQ(s[1].span_open(), Span{2});
  const TokenStream& inner = s[1].stream();
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_TRUE(inner[0].is_ident("allow"));
  EXPECT_EQ(inner[0].origin(), 12u);
  EXPECT_FALSE(inner[1].is_opened());
  EXPECT_TRUE(host.opened.empty());
  // Two ORIGINAL entries of five bytes each, tag 4 and a handle. The handles 12 and 13 inside the
  // group do not appear, since naming the group covers its contents.
  EXPECT_EQ(encoded(s), Buf{}.u32(2).u8(4).u32(10).u8(4).u32(11).b);
}

TEST(WireEncode, SendsReceivedTreesAsOriginalAndBuiltOnesByValue) {
  FakeHost host;
  // The contents exist, so a wrongful open would succeed and show up in `opened` below.
  host.groups[3] = Buf{}.u32(1).ident("inner", 4, 5).b;
  TokenStream s =
      decode(Buf{}.u32(3).ident("a", 1, 1).group(1, 2, 2, 2, 3).punct('+', 0, 6, 7).b, &host);
  s[2].set_span(Span{9});  // an edited tree no longer counts as received unchanged
  // A tree built here has no handle, so it has to be written out in full together with its
  // contents.
  s.push(TokenTree::group(Delimiter::Parenthesis, TokenStream{{TokenTree::literal("1u8", Span{8})}},
                          Span{8}));
  Bytes out = encoded(s);
  // Handles 1 and 3 go back by name. The punct had handle 7 but was edited, so it is sent by value
  // with its new span 9 and 0xFFFFFFFF for no handle.
  Bytes expected = Buf{}
                       .u32(4)
                       .u8(4)
                       .u32(1)
                       .u8(4)
                       .u32(3)
                       .punct('+', 0, 9, 0xFFFFFFFF)
                       .group(0, 8, 8, 8, 0xFFFFFFFF)
                       .u32(1)
                       .literal("1u8", 8, 0xFFFFFFFF)
                       .b;
  EXPECT_EQ(out, expected);
  EXPECT_FALSE(s[1].is_opened());  // encoding never opens a group
  EXPECT_TRUE(host.opened.empty());
}

// The answer says which received trees it names once (ORIGINAL: the host may hand over the tree
// itself) and which more often, counted across nested groups (SHARED ORIGINAL: a copy each
// time). A handle beyond the counted range is never taken as named once.
TEST(WireEncode, TellsReceivedTreesNamedOnceFromSharedOnes) {
  // The first handle outside the counted range. It is named once below and must still come out as
  // SHARED ORIGINAL, because its uses are not known.
  const uint32_t far = vantor::wire::max_counted_handle;
  TokenStream in =
      decode(Buf{}.u32(3).ident("a", 1, 1).punct('+', 0, 2, 2).ident("b", 3, far).b, nullptr);
  TokenStream out{{in[0], in[1]}};
  // Names in[0] a second time, one level down. Both places must then be tag 8, including the one
  // at the top level that is written before this group is reached, so uses have to be counted
  // before writing starts.
  out.push(TokenTree::group(Delimiter::Parenthesis, TokenStream{{in[0]}}, Span{4}));
  out.push(in[2]);
  Bytes expected = Buf{}
                       .u32(4)
                       .u8(8)
                       .u32(1)
                       .u8(4)
                       .u32(2)
                       .group(0, 4, 4, 4, 0xFFFFFFFF)
                       .u32(1)
                       .u8(8)
                       .u32(1)
                       .u8(8)
                       .u32(far)
                       .b;
  EXPECT_EQ(encoded(out), expected);
}

TEST(WireEncode, AppendsAtTheExactSizeAndRefusesOutputNestedTooDeeply) {
  // Wraps the ident in one more bracket group per round: nested(2) is [[core]].
  auto nested = [](uint32_t levels) {
    TokenStream s{{TokenTree::ident("core", Span{1})}};
    for (uint32_t i = 0; i < levels; ++i)
      s = TokenStream{{TokenTree::group(Delimiter::Bracket, std::move(s), Span{2})}};
    return s;
  };
  TokenStream deepest = nested(vantor::wire::max_inline_depth);
  vantor::Vec<uint8_t> out{0xAB, 0xCD};
  vantor::Text fault;
  vantor::wire::encode_stream(deepest, out, fault);
  ASSERT_TRUE(fault.empty());
  vantor::Vec<uint8_t> uses;
  // The size computed beforehand has to match what was appended to the byte; the 2 stands for the
  // bytes already in the buffer.
  ASSERT_EQ(out.size(), 2 + vantor::wire::encoded_size(deepest, uses, fault));
  EXPECT_EQ(out[0], 0xAB);  // what was in the buffer before stays
  Bytes body(out.begin() + 2, out.end());
  TokenStream back = decode(body);
  const TokenTree* t = &back[0];
  // Each level holds a single tree, so taking the first one max_inline_depth times ends at the
  // ident. The pointer refers into `back`, which must stay alive.
  for (uint32_t i = 0; i < vantor::wire::max_inline_depth; ++i) t = &t->stream()[0];
  EXPECT_TRUE(t->is_ident("core"));

  vantor::Vec<uint8_t> refused{0xAB};
  // One level beyond the limit. The buffer starts with one byte so that a partly written answer
  // would show in its size.
  vantor::wire::encode_stream(nested(vantor::wire::max_inline_depth + 1), refused, fault);
  EXPECT_EQ(vantor::std_string(fault.view()), "output groups nested too deeply to encode");
  EXPECT_EQ(refused.size(), 1u);  // nothing appended
}

TEST(WireDecode, BareTokensOnlyFromASourceThatGivesText) {
  FakeHost no_text;
  const std::string refused = "malformed token buffer: bare token from a host that gives no text";
  // FakeHost overrides open() alone, so it counts as a host without text and gets the same refusal
  // as no source at all. Byte 4 is the tag right after the count.
  EXPECT_EQ(decode_fault(Buf{}.u32(1).bare_ident(1, 2).b, &no_text), refused + " at byte 4");
  EXPECT_EQ(decode_fault(Buf{}.u32(1).bare_literal(1, 2).b), refused + " at byte 4");
}

// --- the C ABI ---

// A host whose groups are buffers by handle; with `bare`, groups may hold bare identifiers and
// literals whose texts `texts` gives, counting how often each is asked for.
struct AbiHost {
  std::map<uint32_t, Bytes> groups;
  std::map<uint32_t, std::string> texts;
  std::map<uint32_t, int> asked;
  // Makes both callbacks answer as a host that can give nothing.
  bool fail = false;
  bool bare = false;
  // Static, so that it can be passed as a plain function pointer; ctx brings the object back. A
  // null pointer reports failure, which differs from an empty group: that is a buffer of four zero
  // bytes.
  static vantor_bytes open(void* ctx, uint32_t handle) {
    auto* self = static_cast<AbiHost*>(ctx);
    if (self->fail || !self->groups.count(handle)) return {nullptr, 0};
    const Bytes& b = self->groups[handle];
    // Points into the map's own storage, so tests change `groups` and `texts` between calls and
    // not during one.
    return {b.data(), b.size()};
  }
  static vantor_bytes text(void* ctx, uint32_t handle) {
    auto* self = static_cast<AbiHost*>(ctx);
    // Counted before the lookup, so a request that fails is counted too.
    ++self->asked[handle];
    if (self->fail || !self->texts.count(handle)) return {nullptr, 0};
    const std::string& t = self->texts[handle];
    return {reinterpret_cast<const uint8_t*>(t.data()), t.size()};
  }
};

struct CallResult {
  uint32_t status;
  // With the TOKENS status this is an encoded stream; with PANIC it is the plain message text.
  Bytes data;
};

CallResult call(uint32_t index, const Bytes& args, const Bytes& item, AbiHost& h) {
  vantor_host host{&h, &AbiHost::open, nullptr, nullptr};
  // The two callbacks for bare tokens are set together. Both openers can be the same function,
  // since a group gives whatever bytes the test stored for it.
  if (h.bare) {
    host.open_group_bare = &AbiHost::open;
    host.tree_text = &AbiHost::text;
  }
  vantor_output out =
      vantor_call(index, {args.data(), args.size()}, {item.data(), item.size()}, &host);
  // The bytes are copied before vantor_free releases the library's buffer; the other way round
  // this would read freed memory.
  CallResult r{out.status, Bytes(out.data, out.data + out.len)};
  vantor_free(out);
  return r;
}

// Also used on token answers: names and literals stand in the encoding as plain text, so a message
// can be searched for without decoding.
std::string text_of(const CallResult& r) { return std::string(r.data.begin(), r.data.end()); }

TEST(Abi, FailMacrosAnswerOnlyTheirErrorAtTheCallSite) {
  AbiHost h;
  Bytes args = Buf{}.u32(1).ident("flavor", 3, 1).b;
  Bytes item = Buf{}.u32(3).ident("fn", 4, 2).ident("main", 5, 3).group(1, 6, 6, 6, 4).b;
  for (auto [index, which] : {std::pair{4u, "main"}, std::pair{5u, "test"}}) {
    CallResult r = call(index, args, item, h);
    ASSERT_EQ(r.status, uint32_t(VANTOR_STATUS_TOKENS));
    // Has no groups, so an answer with a group that must be fetched from the host would throw when
    // read. The error has to be complete in itself.
    FakeHost none;
    TokenStream out = decode(r.data, &none);
    ASSERT_EQ(out.size(), 8u);
    for (const TokenTree& t : out) {
      EXPECT_EQ(t.span(), vantor::call_site);
      // No origin means the item is not handed back in any part: the answer is the error alone.
      EXPECT_EQ(t.origin(), vantor::no_origin);
    }
    EXPECT_TRUE(out[5].is_ident("compile_error"));
    std::string expected =
        std::string("\"The #[vantor::") + which + "] macro requires rt or rt-multi-thread.\"";
    // Tree 5 names the macro and tree 7 is its argument group, whose first token is the message as
    // a quoted literal.
    EXPECT_EQ(out[7].stream()[0].text(), expected);
  }
}

TEST(Abi, DebugEntriesKeepOrRebuildTheInput) {
  AbiHost h;
  h.groups[2] = Buf{}.u32(2).punct('=', 1, 5, 3).group(2, 6, 7, 8, 4).b;
  h.groups[4] = Buf{}.u32(1).literal("'c'", 9, 5).b;
  Bytes item = Buf{}.u32(2).ident("r#a", 1, 1).group(0, 2, 3, 4, 2).b;

  // Index 101 hands the input back. The empty arguments are a count of 0, not zero bytes, which
  // would be refused as malformed.
  CallResult keep = call(101, Buf{}.u32(0).b, item, h);
  ASSERT_EQ(keep.status, uint32_t(VANTOR_STATUS_TOKENS));
  EXPECT_EQ(keep.data, Buf{}.u32(2).u8(4).u32(1).u8(4).u32(2).b);

  // Index 100 builds every tree anew, so groups 2 and 4 have to be opened. Text, spacing and all
  // spans survive, while the handles are gone.
  CallResult rebuilt = call(100, Buf{}.u32(0).b, item, h);
  ASSERT_EQ(rebuilt.status, uint32_t(VANTOR_STATUS_TOKENS));
  Bytes expected = Buf{}
                       .u32(2)
                       .ident("r#a", 1, 0xFFFFFFFF)
                       .group(0, 2, 3, 4, 0xFFFFFFFF)
                       .u32(2)
                       .punct('=', 1, 5, 0xFFFFFFFF)
                       .group(2, 6, 7, 8, 0xFFFFFFFF)
                       .u32(1)
                       .literal("'c'", 9, 0xFFFFFFFF)
                       .b;
  EXPECT_EQ(rebuilt.data, expected);
}

TEST(Abi, BareTextsAreAskedForOnlyWhenReadAndOnceEach) {
  AbiHost h;
  h.bare = true;
  // The punct with handle 4 carries its character in the buffer, so it needs no entry in `texts`.
  h.groups[2] = Buf{}.u32(3).bare_ident(5, 3).punct('+', 0, 6, 4).bare_literal(7, 5).b;
  h.texts = {{3, "r#x"}, {5, "1u8"}};
  Bytes item = Buf{}.u32(1).group(0, 2, 3, 4, 2).b;

  CallResult keep = call(101, Buf{}.u32(0).b, item, h);
  EXPECT_EQ(keep.data, Buf{}.u32(1).u8(4).u32(2).b);
  EXPECT_TRUE(h.asked.empty());  // handed back as received: no text needed

  CallResult rebuilt = call(100, Buf{}.u32(0).b, item, h);
  Bytes expected = Buf{}
                       .u32(1)
                       .group(0, 2, 3, 4, 0xFFFFFFFF)
                       .u32(3)
                       .ident("r#x", 5, 0xFFFFFFFF)
                       .punct('+', 0, 6, 0xFFFFFFFF)
                       .literal("1u8", 7, 0xFFFFFFFF)
                       .b;
  EXPECT_EQ(rebuilt.data, expected);
  // Nothing was asked for before the rebuild, so these counts are its own: one request for each
  // bare token and none for the punct.
  EXPECT_EQ(h.asked, (std::map<uint32_t, int>{{3, 1}, {5, 1}}));

  h.texts.erase(5);  // a host that cannot give a text makes the call an internal error
  CallResult failed = call(100, Buf{}.u32(0).b, item, h);
  EXPECT_EQ(failed.status, uint32_t(VANTOR_STATUS_PANIC));
  EXPECT_EQ(text_of(failed), "vantor-macros internal error: the host gave no text for token 5");

  // A handle beyond anything the host can have sent is refused before any table grows to it.
  h.groups[2] = Buf{}.u32(1).bare_ident(5, 1000000000).b;
  CallResult unknown = call(100, Buf{}.u32(0).b, item, h);
  EXPECT_EQ(text_of(unknown),
            "vantor-macros internal error: the host named unknown token 1000000000");
}

// The item's attributes come opened: the test attribute reads every one of them (a second
// test attribute is refused) without opening a group or asking for a text, and hands them back
// as received.
TEST(Abi, TheItemsAttributesAreReadWithoutARoundTrip) {
  AbiHost h;
  h.bare = true;
  h.groups[13] = Buf{}.u32(0).b;  // the parameters and the body, which the macro reads
  h.groups[14] = Buf{}.u32(0).b;
  auto item = [](bool with_test) {
    Buf b;
    // The count covers top-level trees: two attributes of two trees each, then async, fn, f, the
    // parameters and the body make 9. The extra attribute adds its `#` and its group, which makes
    // 11.
    b.u32(with_test ? 11 : 9)
        .punct('#', 0, 1, 1)
        .opened_group(2, 2, 2)
        .u32(3)
        .ident("doc", 3, 3)
        .punct('=', 0, 3, 4)
        .bare_literal(3, 5)
        .punct('#', 0, 4, 6)
        .opened_group(2, 4, 7)
        .u32(2)
        .ident("allow", 5, 8)
        .group(0, 5, 5, 5, 9);
    // Placed after the other attributes, so the macro has to read past `doc` and `allow` to find
    // it.
    if (with_test) b.punct('#', 0, 7, 15).opened_group(2, 7, 16).u32(1).ident("test", 8, 17);
    b.ident("async", 6, 10)
        .ident("fn", 6, 11)
        .ident("f", 6, 12)
        .group(0, 6, 6, 6, 13)
        .group(1, 6, 6, 6, 14);
    return b.b;
  };
  // The four attribute trees as ORIGINAL entries, 20 bytes. There is no count in front because the
  // comparison skips the answer's own count, its first 4 bytes.
  const Bytes attributes_back = Buf{}.u8(4).u32(1).u8(4).u32(2).u8(4).u32(6).u8(4).u32(7).b;
  CallResult r = call(VANTOR_MACRO_TEST, Buf{}.u32(0).b, item(false), h);
  ASSERT_EQ(r.status, uint32_t(VANTOR_STATUS_TOKENS)) << text_of(r);
  // Has to hold before std::equal, which reads 20 bytes of the answer from offset 4 without
  // checking its end.
  ASSERT_GT(r.data.size(), 4 + attributes_back.size());
  EXPECT_TRUE(std::equal(attributes_back.begin(), attributes_back.end(), r.data.begin() + 4));
  EXPECT_EQ(text_of(r).find("second test attribute"), std::string::npos);

  CallResult second = call(VANTOR_MACRO_TEST, Buf{}.u32(0).b, item(true), h);
  // A mistake in the user's item is answered with tokens that carry the message. The PANIC status
  // is for internal faults.
  ASSERT_EQ(second.status, uint32_t(VANTOR_STATUS_TOKENS)) << text_of(second);
  EXPECT_NE(text_of(second).find("second test attribute"), std::string::npos);
  EXPECT_TRUE(h.asked.empty());  // no text asked for; no attribute group opened (none given)
}

// A macro that reads a text the host cannot give runs on without it and answers the fault.
TEST(Abi, ATextMissingInTheMiddleOfAMacroEndsItAsAnInternalError) {
  AbiHost h;
  h.bare = true;
  h.groups[2] = Buf{}.u32(3).bare_ident(5, 3).bare_ident(6, 4).bare_ident(7, 5).b;  // ref mut x
  h.texts = {{3, "ref"}, {4, "mut"}, {5, "x"}};
  Bytes item = Buf{}.u32(1).group(0, 2, 3, 4, 2).b;
  // The same call first succeeds with all texts present, so the later failure can come from
  // nothing but the missing one.
  CallResult cleaned = call(7, Buf{}.u32(0).b, item, h);
  ASSERT_EQ(cleaned.status, uint32_t(VANTOR_STATUS_TOKENS));

  h.texts.erase(4);
  CallResult failed = call(7, Buf{}.u32(0).b, item, h);
  EXPECT_EQ(failed.status, uint32_t(VANTOR_STATUS_PANIC));
  EXPECT_EQ(text_of(failed), "vantor-macros internal error: the host gave no text for token 4");
}

TEST(Abi, FaultsComeBackAsInternalErrorPanics) {
  AbiHost h;
  Bytes empty = Buf{}.u32(0).b;
  // An unopened group with handle 9, which this host cannot give.
  Bytes group = Buf{}.u32(1).group(1, 0, 0, 0, 9).b;
  struct Case {
    const char* name;
    uint32_t index;
    Bytes item;
    bool host_fails;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"unknown index", 42, empty, false, "vantor-macros internal error: no macro with index 42"},
      {"malformed input", 0, Buf{}.u32(1).u8(8).u32(0).b, false,
       "vantor-macros internal error: malformed token buffer: bad tag at byte 4"},
      {"host cannot open", 100, group, true,
       "vantor-macros internal error: the host could not open group 9"},
  };
  for (const Case& c : cases) {
    // The host is shared by all cases, so the flag is set anew for each one.
    h.fail = c.host_fails;
    CallResult r = call(c.index, empty, c.item, h);
    // Each fault must come back as a status with a message, not as an exception or a crash across
    // the C boundary. In the malformed case, tag 8 is valid in answers but not in input, hence the
    // bad tag at byte 4.
    EXPECT_EQ(r.status, uint32_t(VANTOR_STATUS_PANIC)) << c.name;
    EXPECT_EQ(text_of(r), c.message) << c.name;
  }
}

}  // namespace
