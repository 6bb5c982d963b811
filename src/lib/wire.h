// Encoding and decoding of the stream buffers that cross the C ABI (format in `lib/abi.h`).
#pragma once

#include <cstddef>
#include <cstdint>

#include "adt/text.h"
#include "adt/vec.h"
#include "lib/abi.h"
#include "tokens/tokens.h"

namespace vantor::wire {

inline constexpr uint32_t no_handle = VANTOR_NO_HANDLE;
// Inline groups nested deeper than this are refused: a hostile buffer must not exhaust the stack
// of whoever later walks or destroys the trees.
inline constexpr uint32_t max_inline_depth = 1024;

// Decodes one stream. Unopened groups keep `source` and are opened through it when first read,
// and so are the texts of identifiers and literals sent bare (only from a source that
// `gives_text`); every received tree keeps its handle as origin. On a malformed buffer, sets
// `fault` (unless it already holds one) and returns an empty stream.
TokenStream decode_stream(const uint8_t* data, size_t len, const GroupSource* source, Text& fault);

// True if `text` can be the text of an identifier or literal: not empty, well-formed UTF-8.
bool is_token_text(StrView text);

// Received trees handled below this are counted, each named once going back as ORIGINAL;
// a larger handle (never one of the bridge's, which numbers its trees from 0) goes back as
// SHARED ORIGINAL, so that a hostile handle cannot size the count table.
inline constexpr uint32_t max_counted_handle = 1u << 20;

// The size in bytes of the encoding of `stream`, and in `uses` how often it names each
// received tree (by handle, up to 2). If the stream cannot be encoded (groups nested deeper
// than `max_inline_depth`, a count or text beyond 32 bits), sets `fault` and returns 0.
size_t encoded_size(const TokenStream& stream, Vec<uint8_t>& uses, Text& fault);
// Writes the encoding of `stream` to `out`, which has room for `encoded_size(stream)` bytes;
// `uses` is what `encoded_size` counted.
void encode_into(const TokenStream& stream, const Vec<uint8_t>& uses, uint8_t* out);

// Appends the encoding of `stream` to `out`. A tree that has an origin goes back by its handle
// (an unopened group stays unopened): as ORIGINAL if the stream names it once, else as SHARED
// ORIGINAL; any other tree goes by value, groups inline.
// Appends nothing and sets `fault` if the stream cannot be encoded. For the tests and fuzzers
// (tools/lib/wire_stream.cpp): the plug-in uses `encoded_size` and `encode_into`.
void encode_stream(const TokenStream& stream, Vec<uint8_t>& out, Text& fault);

}  // namespace vantor::wire
