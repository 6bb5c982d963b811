#include "lib/macros.h"

#include "adt/text.h"
#include "entry/front_ends.h"
#include "select/clean_pattern.h"
#include "select/output_enum.h"

namespace vantor {

MacroOutput run_macro(uint32_t index, const TokenStream& args, const TokenStream& item) {
  switch (index) {
    case VANTOR_MACRO_MAIN:
    case VANTOR_MACRO_MAIN_RT:
    case VANTOR_MACRO_TEST:
    case VANTOR_MACRO_TEST_RT: {
      const bool is_test = index == VANTOR_MACRO_TEST || index == VANTOR_MACRO_TEST_RT;
      const bool rt_multi_thread = index == VANTOR_MACRO_MAIN || index == VANTOR_MACRO_TEST;
      return MacroOutput::expansion(entry::entry_point(args, item, is_test, rt_multi_thread));
    }
    case VANTOR_MACRO_MAIN_FAIL:
    case VANTOR_MACRO_TEST_FAIL:
      return MacroOutput::expansion(
          MacroError::at(call_site,
                         index == VANTOR_MACRO_MAIN_FAIL
                             ? "The #[vantor::main] macro requires rt or rt-multi-thread."
                             : "The #[vantor::test] macro requires rt or rt-multi-thread.")
              .render());
    case VANTOR_MACRO_SELECT_PRIV_DECLARE_OUTPUT_ENUM:
      return select::declare_output_enum(item);
    case VANTOR_MACRO_SELECT_PRIV_CLEAN_PATTERN:
      return MacroOutput::expansion(select::clean_pattern_macro(item));
    default:
      return MacroOutput::internal_error(format("no macro with index {}", to_text(index)));
  }
}

}  // namespace vantor
