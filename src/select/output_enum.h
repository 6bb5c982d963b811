// The output enumeration of the selection macro: one generic variant per branch, and the
// narrowest unsigned integer with a bit per branch.
#pragma once

#include <cstddef>

#include "adt/text.h"
#include "diagnostics/error.h"
#include "tokens/tokens.h"

namespace vantor::select {

inline constexpr size_t max_branches = 64;

// The unsigned integer type with at least `branches` bits, or an empty view past 64.
StrView mask_type_for(size_t branches);

// Reads one group whose top-level trees count the branches (their kind and text do not
// matter; trees after the group are ignored) and declares, for N branches,
//   pub(super) enum Out<_0, ..., _{N-1}> { _0(_0), ..., _{N-1}(_{N-1}), Disabled, }
//   pub(super) type Mask = u8 | u16 | u32 | u64;
// every token at the call site and every punctuation alone. Panics with "unexpected macro
// input" when the input does not start with a group, and with "up to 64 branches supported"
// past 64 branches.
MacroOutput declare_output_enum(const TokenStream& input);

}  // namespace vantor::select
