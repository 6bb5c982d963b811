// Encoding a whole stream into one buffer, for the tests and fuzzers; the plug-in sizes its
// output first and writes it where the host wants it.
#include "lib/wire.h"

namespace vantor::wire {

void encode_stream(const TokenStream& stream, Vec<uint8_t>& out, Text& fault) {
  Vec<uint8_t> uses;
  const size_t size = encoded_size(stream, uses, fault);
  if (!fault.empty()) return;
  const size_t at = out.size();
  out.resize(at + size);
  encode_into(stream, uses, out.data() + at);
}

}  // namespace vantor::wire
