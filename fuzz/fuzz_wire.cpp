// The C ABI on arbitrary buffers: whatever the host sends, the call returns a well-formed
// output stream or a panic message, never a crash. The first bytes choose the macro and where the
// buffers split; the host answers every request to open a group (or, in bare mode, for a token's
// text) with the next slice of the input.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/abi.h"
#include "lib/wire.h"

namespace {

struct FuzzHost {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// The next `len` bytes of the input (fewer at its end), or null once it is used up.
vantor_bytes take_slice(FuzzHost* host, size_t len) {
  if (host->pos >= host->size) return {nullptr, 0};
  if (len > host->size - host->pos) len = host->size - host->pos;
  vantor_bytes out{host->data + host->pos, len};
  host->pos += len;
  return out;
}

vantor_bytes open_slice(void* ctx, uint32_t handle) {
  return take_slice(static_cast<FuzzHost*>(ctx), (handle % 64) + 1);
}

// The text of a bare identifier or literal: the next slice of the input, which may well not be
// a valid token text (the core must refuse that, not crash).
vantor_bytes text_slice(void* ctx, uint32_t handle) {
  return take_slice(static_cast<FuzzHost*>(ctx), (handle % 16) + 1);
}

// Reads one output stream as the bridge does: groups inline, a tree received unchanged as
// ORIGINAL or SHARED ORIGINAL, non-empty identifier and literal texts, ASCII punctuation, and
// nothing after it.
struct OutputReader {
  const uint8_t* data;
  size_t len;
  size_t pos = 0;
  bool ok = true;
  std::vector<uint32_t> once, shared;  // the handles sent as ORIGINAL, as SHARED ORIGINAL
  uint8_t u8() {
    if (pos >= len) return ok = false, 0;
    return data[pos++];
  }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
    return v;
  }
  void text() {
    uint32_t n = u32();
    if (n == 0 || n > len - pos)
      ok = false;
    else
      pos += n;
  }
  void stream(int depth) {
    if (depth > 2048) ok = false;
    uint32_t count = u32();
    for (uint32_t i = 0; ok && i < count; ++i) tree(depth);
  }
  void tree(int depth) {
    switch (u8()) {
      case 0:
        if (u8() > 3) ok = false;
        u32(), u32(), u32();
        if (u32() != 0xFFFFFFFF) ok = false;
        stream(depth + 1);
        break;
      case 1:
      case 3:
        u32(), u32();
        text();
        break;
      case 2: {
        uint8_t ch = u8();
        if (ch == 0 || ch >= 0x80 || u8() > 1) ok = false;
        u32(), u32();
        break;
      }
      case 4:
        once.push_back(u32());
        break;
      case 8:
        shared.push_back(u32());
        break;
      default:
        ok = false;
    }
  }
};

// The bridge moves an ORIGINAL tree out of its table: its handle must be named nowhere else. A
// SHARED ORIGINAL one in the counted range must be named at least twice.
bool uses_counted(std::vector<uint32_t> once, std::vector<uint32_t> shared) {
  std::sort(once.begin(), once.end());
  std::sort(shared.begin(), shared.end());
  if (std::adjacent_find(once.begin(), once.end()) != once.end()) return false;
  for (uint32_t h : once)
    if (std::binary_search(shared.begin(), shared.end(), h)) return false;
  for (size_t i = 0; i < shared.size(); ++i) {
    const bool repeated = (i > 0 && shared[i - 1] == shared[i]) ||
                          (i + 1 < shared.size() && shared[i + 1] == shared[i]);
    if (!repeated && shared[i] < vantor::wire::max_counted_handle) return false;
  }
  return true;
}

bool readable_output(const uint8_t* data, size_t len) {
  OutputReader r{data, len};
  r.stream(0);
  return r.ok && r.pos == len && uses_counted(r.once, r.shared);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static constexpr uint32_t indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 100, 101};
  uint32_t index = indices[data[0] % 10];
  size_t rest = size - 3;
  size_t split_args = rest ? data[1] % (rest + 1) : 0;
  size_t split_item = split_args + (rest - split_args ? data[2] % (rest - split_args + 1) : 0);
  const uint8_t* body = data + 3;
  FuzzHost host{body, rest, split_item};
  vantor_host abi_host{&host, open_slice, nullptr, nullptr};
  if (data[0] / 10 % 2 != 0) {  // a host that may send bare identifiers and literals
    abi_host.open_group_bare = open_slice;
    abi_host.tree_text = text_slice;
  }
  vantor_output out = vantor_call(index, {body, split_args},
                                  {body + split_args, split_item - split_args}, &abi_host);
  if (out.status != VANTOR_STATUS_TOKENS && out.status != VANTOR_STATUS_PANIC) __builtin_trap();
  if (out.status == VANTOR_STATUS_TOKENS && !readable_output(out.data, out.len)) __builtin_trap();
  if (out.status == VANTOR_STATUS_PANIC && out.len == 0) __builtin_trap();  // always a message
  vantor_free(out);
  return 0;
}
