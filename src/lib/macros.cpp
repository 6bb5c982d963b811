/*
 * Maps a macro's table index to the code that expands it and wraps the answer in a `MacroOutput`.
 * The entry macros take over both streams by move, the function-like ones read only `item`, and
 * the two failing ones ignore their input.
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

MacroOutput run_macro(uint32_t index, TokenStream args, TokenStream item) {
  switch (index) {
    case 0:
      // The flag is all that separates this case from 1, and 2 from 3.
      return MacroOutput::expansion(entry::main(vantor::move(args), vantor::move(item), true));
    case 1:
      return MacroOutput::expansion(entry::main(vantor::move(args), vantor::move(item), false));
    case 2:
      return MacroOutput::expansion(entry::test(vantor::move(args), vantor::move(item), true));
    case 3:
      return MacroOutput::expansion(entry::test(vantor::move(args), vantor::move(item), false));
    case 4:
      return MacroOutput::expansion(main_fail());
    case 5:
      return MacroOutput::expansion(test_fail());
    case 6:
      // Not wrapped in `expansion`: the callee builds its own `MacroOutput`, because it can also
      // answer with a panic.
      return select::declare_output_enum(item);
    case 7:
      return MacroOutput::expansion(select::clean_pattern_macro(item));
    default:
      return MacroOutput::internal_error("no macro with index " + to_text(index));
  }
}

}  // namespace vantor
