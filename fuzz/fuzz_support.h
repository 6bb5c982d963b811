// Shared pieces of the fuzz targets: a structured decoder from bytes to token trees of any
// shape, and the invariant checks that every target applies to what the core returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tokens/tokens.h"

namespace vantor::fuzz {

// Keeps the contents of the groups that the decoder hands over unopened, and counts opens.
class LazyGroups final : public GroupSource {
 public:
  TokenStream open(uint32_t handle) const override;
  uint32_t add(TokenStream contents);

 private:
  std::vector<TokenStream> contents_;
};

struct Decoded {
  TokenStream args;
  TokenStream item;
  std::vector<uint32_t> spans;  // every span handle in the input, the call site included
};

// Reads bytes as a little token-building program: identifiers, punctuation and literals from
// tables (raw identifiers, keywords and every literal kind included), groups of any delimiter
// opened and closed to any depth, some of them handed over unopened, and canned snippets of
// real macro input. A switch byte moves from the argument stream to the item stream.
Decoded decode_tokens(const uint8_t* data, size_t size, LazyGroups& lazy);

// Stops the process with `what` when `ok` is false, so libFuzzer records the input.
void require(bool ok, std::string_view what);

// Every tree well formed: identifiers and literals lex back to themselves, punctuation is an
// operator character, no span outside `allowed`.
void check_well_formed(const TokenStream& stream, const std::vector<uint32_t>& allowed);

// The same trees: kinds, texts, spacing, delimiters, and (if asked) spans.
bool same_tokens(const TokenStream& a, const TokenStream& b, bool spans);

// True if `output` is `input` with some `ref` and `mut` identifiers taken out and nothing else
// changed (spans included), invisible groups read as if their contents stood in their place.
bool only_removes_ref_and_mut(const TokenStream& input, const TokenStream& output);

// Every tree below `stream`, groups included.
size_t count_tokens(const TokenStream& stream);

// How many rendered `::core::compile_error!{"..."}` invocations end the stream.
size_t trailing_errors(const TokenStream& stream);
// The stream without its last `count` rendered errors.
TokenStream without_trailing_errors(const TokenStream& stream, size_t count);

}  // namespace vantor::fuzz
