// Full Unicode lower-casing, as option names are matched: every character by its full mapping
// (one character may become several), and the capital sigma by the final-sigma rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adt/text.h"

namespace vantor::entry {

// The lower-case form of UTF-8 text. Bytes that are not valid UTF-8 are kept as they are.
Text to_lower(StrView text);

namespace unicode_lower_detail {

// The tables are plain arrays of numbers, not of structures, which compilers read faster.
//
// Runs of mappings, four numbers each: code points lo, lo + stride, ... up to hi map to
// themselves plus delta. Sorted by lo, non-overlapping; `lower_run_count` runs.
extern const int32_t lower_runs[];
extern const size_t lower_run_count;
// A code point whose lower case is several code points (unused slots are 0).
struct LowerMulti {
  uint32_t cp;
  uint32_t to[3];
};
extern const LowerMulti lower_multis[];
extern const size_t lower_multi_count;
// Ranges of code points, two numbers each: the first and the last. Sorted, non-overlapping;
// `..._range_count` ranges.
extern const uint32_t case_ignorable_ranges[];
extern const size_t case_ignorable_range_count;
// Cased code points that are not case-ignorable (the only ones the sigma rule asks about).
extern const uint32_t cased_ranges[];
extern const size_t cased_range_count;

}  // namespace unicode_lower_detail
}  // namespace vantor::entry
