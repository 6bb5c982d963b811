// Runs one macro of the table on token streams decoded from the fuzzer's bytes and checks what
// it answers, not only that it answers.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "lib/macros.h"

#ifndef VANTOR_FUZZ_MACRO_NAME
#error "VANTOR_FUZZ_MACRO_NAME names the macro under test"
#endif
#define VANTOR_STR2(x) #x
#define VANTOR_STR(x) VANTOR_STR2(x)

namespace {

constexpr std::string_view macro_names[] = {"main",      "main_rt",   "test",
                                            "test_rt",   "main_fail", "test_fail",
                                            "declare_output_enum", "clean_pattern"};

constexpr uint32_t macro_index() {
  constexpr std::string_view name = VANTOR_STR(VANTOR_FUZZ_MACRO_NAME);
  for (uint32_t i = 0; i < 8; ++i)
    if (macro_names[i] == name) return i;
  return 0;
}

using namespace vantor;

void check_entry_point(const fuzz::Decoded& in, const MacroOutput& out) {
  fuzz::require(!out.panicked, "an entry-point attribute panicked");
  size_t errors = fuzz::trailing_errors(out.tokens);
  fuzz::require(errors <= 1, "more than one error rendered");
  TokenStream body = fuzz::without_trailing_errors(out.tokens, errors);
  if (errors == 1 && fuzz::same_tokens(body, in.item, true)) return;  // the item, unchanged
  // Otherwise an expansion: a function item, ending in its body.
  bool has_fn = false;
  for (const TokenTree& t : body) has_fn = has_fn || t.is_ident("fn");
  fuzz::require(has_fn && !body.empty() && body.back().is_group(Delimiter::Brace),
                "output that is neither an expansion nor the unchanged item");
  fuzz::require(fuzz::trailing_errors(body) == 0, "an error rendered inside the expansion");
}

void check_clean_pattern(const MacroOutput& out) {
  fuzz::require(!out.panicked, "the pattern cleaner panicked");
  MacroOutput again = run_macro(7, TokenStream{}, out.tokens);
  fuzz::require(!again.panicked && fuzz::same_tokens(again.tokens, out.tokens, true),
                "cleaning a cleaned pattern changed it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t index = macro_index();
  fuzz::LazyGroups lazy;
  fuzz::Decoded in = fuzz::decode_tokens(data, size, lazy);
  bool function_like = index >= 6;
  TokenStream input = function_like ? in.args : in.item;
  MacroOutput out;
  try {
    out = function_like ? run_macro(index, TokenStream{}, input)
                        : run_macro(index, in.args, in.item);
  } catch (const InternalError& e) {
    fuzz::require(false, e.message);
  }
  if (!out.panicked) fuzz::check_well_formed(out.tokens, in.spans);
  switch (index) {
    case 0:
    case 1:
    case 2:
    case 3: check_entry_point(in, out); break;
    case 4:
    case 5:
      fuzz::require(!out.panicked && out.tokens.size() == 8 && fuzz::trailing_errors(out.tokens) == 1,
                    "a failing attribute answered with something else than its one error");
      break;
    case 6:
      fuzz::require(!out.panicked || out.panic_message == "unexpected macro input" ||
                        out.panic_message == "up to 64 branches supported",
                    "the output-enum macro panicked with another message");
      break;
    case 7: check_clean_pattern(out); break;
  }
  return 0;
}
