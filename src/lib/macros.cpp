/*
 * Maps a macro index to the code that expands it and brings each result into the one `MacroOutput`
 * form the ABI layer encodes.
 */
#include "lib/macros.h"

#include "adt/text.h"
#include "entry/front_ends.h"
#include "select/clean_pattern.h"
#include "select/output_enum.h"

namespace vantor {

TokenStream main_fail() {
  return MacroError::at(call_site, "The #[vantor::main] macro requires rt or rt-multi-thread.")
      .render();
}

TokenStream test_fail() {
  return MacroError::at(call_site, "The #[vantor::test] macro requires rt or rt-multi-thread.")
      .render();
}

MacroOutput run_macro(uint32_t index, const TokenStream& args, const TokenStream& item) {
  switch (index) {
    case VANTOR_MACRO_MAIN:
    case VANTOR_MACRO_MAIN_RT:
      // Both indices share one front end: the flag is true for index 0 and false for index 1.
      return MacroOutput::expansion(entry::main(args, item, index == VANTOR_MACRO_MAIN));
    case VANTOR_MACRO_TEST:
    case VANTOR_MACRO_TEST_RT:
      return MacroOutput::expansion(entry::test(args, item, index == VANTOR_MACRO_TEST));
    case VANTOR_MACRO_MAIN_FAIL:
      return MacroOutput::expansion(main_fail());
    case VANTOR_MACRO_TEST_FAIL:
      return MacroOutput::expansion(test_fail());
    case VANTOR_MACRO_SELECT_PRIV_DECLARE_OUTPUT_ENUM:
      // Returned unwrapped, as this one already yields a `MacroOutput`.
      return select::declare_output_enum(item);
    case VANTOR_MACRO_SELECT_PRIV_CLEAN_PATTERN:
      return MacroOutput::expansion(select::clean_pattern_macro(item));
    default:
      // Index 8 lands here, as does hook index 100 in a build without the test hooks.
      return MacroOutput::internal_error(format("no macro with index {}", to_text(index)));
  }
}

}  // namespace vantor
