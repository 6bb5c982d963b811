// Lookups in sorted tables of code points, as the generated Unicode tables lay them out.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vantor {

// The number of leading entries of a table whose first number is at most `cp`: `count` entries
// of `width` numbers each, sorted by their first.
template <class Number>
size_t entries_up_to(const Number* table, size_t count, size_t width, char32_t cp) {
  size_t lo = 0;
  size_t hi = count;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (static_cast<char32_t>(table[mid * width]) <= cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Whether `cp` lies in one of the ranges of `ranges`, which holds `numbers` numbers: each range
// its first and last code point, sorted and not overlapping.
inline bool in_ranges(const uint32_t* ranges, size_t numbers, char32_t cp) {
  const size_t n = entries_up_to(ranges, numbers / 2, 2, cp);
  return n != 0 && cp <= ranges[2 * n - 1];
}

}  // namespace vantor
