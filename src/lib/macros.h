// The table of the eight macros, in the order the plug-in declares them.
#pragma once

#include <cstdint>

#include "diagnostics/error.h"
#include "lib/abi.h"
#include "tokens/tokens.h"

namespace vantor {

// Runs macro `index` of the table (`vantor_macro` in `lib/abi.h`). `args` is empty for the
// function-like macros, whose input is `item`. An index outside the table is an internal error.
MacroOutput run_macro(uint32_t index, const TokenStream& args, const TokenStream& item);

// The answers of `main_fail` and `test_fail`: the rendered error at the call site, nothing else.
TokenStream main_fail();
TokenStream test_fail();

}  // namespace vantor
