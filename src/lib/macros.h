// The table of the eight macros, in the order the plug-in declares them.
#pragma once

#include <cstdint>

#include "diagnostics/error.h"
#include "tokens/tokens.h"

namespace vantor {

inline constexpr uint32_t macro_count = 8;

// Runs macro `index`: 0 main, 1 main_rt, 2 test, 3 test_rt, 4 main_fail, 5 test_fail,
// 6 select_priv_declare_output_enum, 7 select_priv_clean_pattern. `args` is empty for the
// function-like macros 6 and 7, whose input is `item`. An index outside the table is an
// internal error.
MacroOutput run_macro(uint32_t index, TokenStream args, TokenStream item);

// The answers of `main_fail` and `test_fail`: the rendered error at the call site, nothing else.
TokenStream main_fail();
TokenStream test_fail();

}  // namespace vantor
