#include "adt/lower_case.h"

#include "adt/code_point_ranges.h"
#include "adt/lower_case_tables.h"
#include "adt/utf8.h"
#include "adt/vec.h"

namespace vantor {
namespace lower_case_detail {

constexpr uint32_t invalid_byte_flag = 0x80000000u;  // a raw byte that is not UTF-8, kept as is
constexpr uint32_t capital_sigma = 0x03A3;
constexpr uint32_t small_sigma = 0x03C3;
constexpr uint32_t final_sigma = 0x03C2;

// The code points of `text`; a byte that does not start a valid UTF-8 sequence stands for
// itself, marked with `invalid_byte_flag`.
Vec<uint32_t> code_points(StrView text) {
  Vec<uint32_t> out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    char32_t cp;
    const size_t len = decode_utf8(p, end, cp);
    if (len == 0) {
      out.push_back(invalid_byte_flag | *p);
      ++p;
    } else {
      out.push_back(cp);
      p += len;
    }
  }
  return out;
}

bool is_case_ignorable(uint32_t cp) {
  return in_ranges(case_ignorable_ranges, packed_count(sizeof(case_ignorable_ranges)), cp);
}

bool is_cased(uint32_t cp) {
  return in_ranges(cased_ranges, packed_count(sizeof(cased_ranges)), cp);
}

// The single-code-point lower case of `cp` (itself when it has none).
uint32_t lower_single(uint32_t cp) {
  size_t n = entries_up_to(lower_runs, packed_count(sizeof(lower_runs)) / 4, 4, cp);
  if (n == 0) return cp;
  const size_t run = 4 * (n - 1);  // lo, hi, delta, stride
  const uint32_t lo = packed_number(lower_runs, run);
  const uint32_t hi = packed_number(lower_runs, run + 1);
  const uint32_t stride = packed_number(lower_runs, run + 3);
  if (cp > hi || (cp - lo) % stride != 0) return cp;
  return static_cast<uint32_t>(static_cast<int32_t>(cp) + packed_signed(lower_runs, run + 2));
}

// Where the several code points of the lower case of `cp` start in `lower_multis` (three
// numbers, 0 in the unused places), or 0 when it has no such lower case.
size_t lower_multi(uint32_t cp) {
  for (size_t i = 0; i < packed_count(sizeof(lower_multis)); i += 4) {
    if (packed_number(lower_multis, i) == cp) return i + 1;
  }
  return 0;
}

// A capital sigma is final when a cased character precedes it and none follows it, skipping
// case-ignorable characters on both sides.
bool sigma_is_final(const Vec<uint32_t>& cps, size_t i) {
  size_t j = i;
  while (j > 0 && is_case_ignorable(cps[j - 1])) --j;
  if (j == 0 || !is_cased(cps[j - 1])) return false;
  size_t k = i + 1;
  while (k < cps.size() && is_case_ignorable(cps[k])) ++k;
  return k == cps.size() || !is_cased(cps[k]);
}

}  // namespace lower_case_detail

Text to_lower(StrView text) {
  namespace d = lower_case_detail;
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  Text out;
  out.reserve(text.size());
  if (ascii) {
    for (char c : text) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    return out;
  }
  const Vec<uint32_t> cps = d::code_points(text);
  for (size_t i = 0; i < cps.size(); ++i) {
    const uint32_t cp = cps[i];
    if (cp & d::invalid_byte_flag) {
      out.push_back(static_cast<char>(cp & 0xFF));
    } else if (cp == d::capital_sigma) {
      append_utf8(out, d::sigma_is_final(cps, i) ? d::final_sigma : d::small_sigma);
    } else if (const size_t multi = d::lower_multi(cp)) {
      for (size_t k = multi; k < multi + 3 && packed_number(d::lower_multis, k) != 0; ++k)
        append_utf8(out, packed_number(d::lower_multis, k));
    } else {
      append_utf8(out, d::lower_single(cp));
    }
  }
  return out;
}

}  // namespace vantor
