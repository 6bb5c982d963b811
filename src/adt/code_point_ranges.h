// Lookups in the generated Unicode tables. A table is a string literal of numbers, three bytes
// each, least significant first (a negative one as its 24-bit two's complement): a compiler
// reads one string literal for much less than an array of as many number literals.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vantor {

inline constexpr size_t packed_width = 3;

// The number of numbers in a table of `table_bytes` bytes, its final 0 included.
inline constexpr size_t packed_count(size_t table_bytes) { return table_bytes / packed_width; }

// The `i`th number of `table`, unsigned.
inline uint32_t packed_number(const char* table, size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(table) + i * packed_width;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16;
}

// The `i`th number of `table`, signed.
inline int32_t packed_signed(const char* table, size_t i) {
  const uint32_t n = packed_number(table, i);
  return n & 0x800000u ? static_cast<int32_t>(n) - 0x1000000 : static_cast<int32_t>(n);
}

// The number of leading entries of a table whose first number is at most `cp`: `count` entries
// of `width` numbers each, sorted by their first.
inline size_t entries_up_to(const char* table, size_t count, size_t width, char32_t cp) {
  size_t lo = 0;
  size_t hi = count;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (packed_number(table, mid * width) <= cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Whether `cp` lies in one of the ranges of `ranges`, which holds `numbers` numbers: each range
// its first and last code point, sorted and not overlapping.
inline bool in_ranges(const char* ranges, size_t numbers, char32_t cp) {
  const size_t n = entries_up_to(ranges, numbers / 2, 2, cp);
  return n != 0 && cp <= packed_number(ranges, 2 * n - 1);
}

}  // namespace vantor
