// The C ABI boundary: whatever goes wrong inside the core or with the host's buffers comes back
// as one panic with a clear message, never as a crash, and the next call works as if nothing
// had happened.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/abi.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes wire buffers (format in lib/abi.h).
struct Wire {
  Bytes b;
  Wire& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Wire& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Wire& ident(const char* text, uint32_t span) {
    u8(1).u32(span).u32(0xFFFFFFFF).u32(uint32_t(std::strlen(text)));
    b.insert(b.end(), text, text + std::strlen(text));
    return *this;
  }
  Wire& unopened_group(uint8_t delimiter, uint32_t span, uint32_t handle) {
    return u8(0).u8(delimiter).u32(span).u32(span).u32(span).u32(handle);
  }
};

// A host that answers every request to open a group with the same bytes, or fails it.
struct TestHost {
  Bytes answer;
  bool fail = false;
  int opened = 0;
  static vantor_bytes open(void* ctx, uint32_t) {
    auto* self = static_cast<TestHost*>(ctx);
    ++self->opened;
    if (self->fail) return {nullptr, 0};
    return {self->answer.data(), self->answer.size()};
  }
};

struct Answer {
  uint32_t status;
  std::string text;  // the panic message, or the encoded stream as bytes
};

Answer call(uint32_t index, const Bytes& args, const Bytes& item, TestHost* h) {
  vantor_host host{h, &TestHost::open, nullptr, nullptr};
  vantor_output out = vantor_call(index, {args.data(), args.size()}, {item.data(), item.size()},
                                  h ? &host : nullptr);
  Answer a{out.status, std::string(reinterpret_cast<const char*>(out.data), out.len)};
  vantor_free(out);
  return a;
}

TEST(RobustBoundary, EveryFaultBecomesOnePanicWithAClearMessage) {
  const Bytes empty = Wire{}.u32(0).b;
  // `(...)` handed over unopened: the pattern cleaner must open it to read the pattern.
  const Bytes lazy_pattern = Wire{}.u32(1).unopened_group(0, 1, 7).b;
  struct Case {
    const char* name;
    uint32_t index;
    Bytes item;
    TestHost host;
    bool no_host;
    std::string message;
  };
  std::vector<Case> cases = {
      {"internal error", 103, empty, {}, false, "vantor-macros internal error: forced by a test"},
      {"host cannot open a group",
       7,
       lazy_pattern,
       {{}, true},
       false,
       "vantor-macros internal error: the host could not open group 7"},
      {"host answers with a truncated stream",
       7,
       lazy_pattern,
       {Wire{}.u32(2).ident("x", 2).b},
       false,
       "vantor-macros internal error: malformed token buffer: unexpected end of buffer at byte 18"},
      {"no host at all",
       7,
       lazy_pattern,
       {},
       true,
       "vantor-macros internal error: no host to open group 7"},
      {"truncated input",
       0,
       Wire{}.u32(1).u8(1).u32(3).b,
       {},
       false,
       "vantor-macros internal error: malformed token buffer: unexpected end of buffer at byte 9"},
      {"invalid UTF-8 in an identifier",
       7,
       Wire{}.u32(1).u8(1).u32(1).u32(0xFFFFFFFF).u32(1).u8(0xFF).b,
       {},
       false,
       "vantor-macros internal error: malformed token buffer: invalid UTF-8 text at byte 17"},
  };
  for (Case& c : cases) {
    Answer a = call(c.index, empty, c.item, c.no_host ? nullptr : &c.host);
    EXPECT_EQ(a.status, uint32_t(VANTOR_STATUS_PANIC)) << c.name;
    EXPECT_EQ(a.text, c.message) << c.name;
  }
  // Nothing of a failed call stays behind: the same input with a working host expands.
  TestHost good{Wire{}.u32(1).ident("x", 2).b};
  Answer ok = call(7, empty, lazy_pattern, &good);
  EXPECT_EQ(ok.status, uint32_t(VANTOR_STATUS_TOKENS));
  EXPECT_EQ(good.opened, 1);
}

}  // namespace
