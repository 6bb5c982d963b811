// The C ABI on arbitrary buffers: whatever the host sends, the call returns tokens or a panic
// message, never a crash. The first bytes choose the macro and where the buffers split; the
// host answers every request to open a group with the next slice of the input.
#include <cstdint>
#include <cstring>

#include "lib/abi.h"

namespace {

struct FuzzHost {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

vantor_bytes open_slice(void* ctx, uint32_t handle) {
  auto* host = static_cast<FuzzHost*>(ctx);
  size_t len = (handle % 64) + 1;
  if (host->pos >= host->size) return {nullptr, 0};
  if (len > host->size - host->pos) len = host->size - host->pos;
  vantor_bytes out{host->data + host->pos, len};
  host->pos += len;
  return out;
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
  vantor_host abi_host{&host, open_slice};
  vantor_output out = vantor_call(index, {body, split_args},
                                  {body + split_args, split_item - split_args}, &abi_host);
  if (out.status != VANTOR_STATUS_TOKENS && out.status != VANTOR_STATUS_PANIC) __builtin_trap();
  vantor_free(out);
  return 0;
}
