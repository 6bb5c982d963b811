// UTF-8: one code point to its bytes and back.
#pragma once

#include <stddef.h>

namespace vantor {

class Text;

// Decodes the UTF-8 sequence at the start of [p, end), which is not empty: its length, with its
// code point in `cp`, or 0 when the bytes there are not valid UTF-8 (a stray continuation byte,
// a truncated sequence, an overlong form, a surrogate or a value past U+10FFFF).
size_t decode_utf8(const unsigned char* p, const unsigned char* end, char32_t& cp);

// Whether the `size` bytes at `p` are all well-formed UTF-8.
bool is_valid_utf8(const unsigned char* p, size_t size);

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF) to `out`.
void append_utf8(Text& out, char32_t cp);

}  // namespace vantor
