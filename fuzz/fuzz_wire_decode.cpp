// The wire decoder on arbitrary buffers, with no macro behind it. A buffer either is refused as
// malformed or decodes to trees that, read to the bottom (unopened groups opened through a
// host that answers with later slices of the input), encode by value and decode back to the same
// trees with the same spans.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "lib/wire.h"

namespace {

using namespace vantor;

// Answers each request to open a group with the next slice of the input, its length picked by
// the handle; a slice may itself hold unopened groups, so opening can go on level after level.
// Like the core's host, it keeps the first fault and then opens nothing.
class SliceHost final : public GroupSource {
 public:
  SliceHost(const uint8_t* data, size_t size, size_t pos) : data_(data), size_(size), pos_(pos) {}
  TokenStream open(uint32_t handle) const override {
    size_t len = (handle % 97) + 4;
    if (!fault.empty()) return {};
    if (pos_ >= size_) {
      fault = "the host could not open the group";
      return {};
    }
    if (len > size_ - pos_) len = size_ - pos_;
    const uint8_t* at = data_ + pos_;
    pos_ += len;
    return wire::decode_stream(at, len, this, fault);
  }
  mutable Text fault;

 private:
  const uint8_t* data_;
  size_t size_;
  mutable size_t pos_;
};

// The trees by value, every group opened and rebuilt inline, no origin kept. Depth is bounded
// as the core bounds it; deeper input counts as refused (`too_deep`).
TokenStream by_value(const TokenStream& in, uint32_t depth, bool& too_deep) {
  TokenStream out;
  if (depth > wire::max_inline_depth) {
    too_deep = true;
    return out;
  }
  for (const TokenTree& t : in) {
    if (t.is_group()) {
      out.push(TokenTree::group(t.delimiter(), by_value(t.stream(), depth + 1, too_deep), t.span(),
                                t.span_open(), t.span_close()));
    } else {
      TokenTree copy = t;
      copy.set_origin(no_origin);
      out.push(std::move(copy));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t split = data[0] % size;  // bytes past `split` feed the host's answers
  const uint8_t* buffer = data + 1;
  size_t len = split;
  SliceHost host(buffer, size - 1, split);
  TokenStream decoded = wire::decode_stream(buffer, len, &host, host.fault);
  bool too_deep = false;
  TokenStream rebuilt = by_value(decoded, 0, too_deep);
  // Refused, as the core refuses it: the ABI turns this into a panic message.
  if (!host.fault.empty() || too_deep) return 0;
  Vec<uint8_t> encoded;
  Text fault;
  wire::encode_stream(rebuilt, encoded, fault);
  fuzz::require(fault.empty(), std::string_view(fault.data(), fault.size()));
  TokenStream again = wire::decode_stream(encoded.data(), encoded.size(), nullptr, fault);
  fuzz::require(fault.empty(), std::string_view(fault.data(), fault.size()));
  fuzz::require(fuzz::same_tokens(rebuilt, again, true),
                "encoding then decoding changed the trees");
  Vec<uint8_t> twice;
  wire::encode_stream(again, twice, fault);
  fuzz::require(twice.size() == encoded.size() &&
                    std::memcmp(twice.data(), encoded.data(), twice.size()) == 0,
                "the encoding of decoded trees differs");
  return 0;
}
