// The wire decoder on arbitrary buffers, with no macro behind it. A buffer either fails with an
// internal error or decodes to trees that, read to the bottom (unopened groups opened through a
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
class SliceHost final : public GroupSource {
 public:
  SliceHost(const uint8_t* data, size_t size, size_t pos) : data_(data), size_(size), pos_(pos) {}
  TokenStream open(uint32_t handle) const override {
    size_t len = (handle % 97) + 4;
    if (pos_ >= size_) throw InternalError{"the host could not open the group"};
    if (len > size_ - pos_) len = size_ - pos_;
    const uint8_t* at = data_ + pos_;
    pos_ += len;
    return wire::decode_stream(at, len, this);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  mutable size_t pos_;
};

// The trees by value, every group opened and rebuilt inline, no origin kept. Depth is bounded
// as the core bounds it; deeper input counts as refused.
TokenStream by_value(const TokenStream& in, uint32_t depth) {
  if (depth > wire::max_inline_depth) throw InternalError{"too deep to rebuild"};
  TokenStream out;
  for (const TokenTree& t : in) {
    if (t.is_group()) {
      out.push(TokenTree::group(t.delimiter(), by_value(t.stream(), depth + 1), t.span(),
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
  TokenStream rebuilt;
  try {
    TokenStream decoded = wire::decode_stream(buffer, len, &host);
    rebuilt = by_value(decoded, 0);
  } catch (const InternalError&) {
    return 0;  // refused, as the core refuses it: the ABI turns this into a panic message
  }
  Vec<uint8_t> encoded;
  wire::encode_stream(rebuilt, encoded);
  TokenStream again;
  try {
    again = wire::decode_stream(encoded.data(), encoded.size(), nullptr);
  } catch (const InternalError& e) {
    fuzz::require(false, e.message);
  }
  fuzz::require(fuzz::same_tokens(rebuilt, again, true),
                "encoding then decoding changed the trees");
  Vec<uint8_t> twice;
  wire::encode_stream(again, twice);
  fuzz::require(twice.size() == encoded.size() && std::memcmp(twice.data(), encoded.data(), twice.size()) == 0, "the encoding of decoded trees differs");
  return 0;
}
