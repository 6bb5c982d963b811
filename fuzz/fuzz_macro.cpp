// Runs one macro of the table on token streams decoded from the fuzzer's bytes and checks what
// it answers, not only that it answers.
#include <cstdint>
#include <string_view>

#include "entry/item_fn.h"
#include "fuzz_support.h"
#include "lib/macros.h"
#include "syntax/parse.h"

#ifndef VANTOR_FUZZ_MACRO_NAME
#error "VANTOR_FUZZ_MACRO_NAME names the macro under test"
#endif
#define VANTOR_STR2(x) #x
#define VANTOR_STR(x) VANTOR_STR2(x)

namespace {

constexpr std::string_view macro_names[] = {
    "main",         "main_rt", "test", "test_rt", "main_fail", "test_fail", "declare_output_enum",
    "clean_pattern"};

constexpr uint32_t macro_index() {
  constexpr std::string_view name = VANTOR_STR(VANTOR_FUZZ_MACRO_NAME);
  for (uint32_t i = 0; i < sizeof(macro_names) / sizeof(macro_names[0]); ++i)
    if (macro_names[i] == name) return i;
  return 0;
}

using namespace vantor;

constexpr std::string_view internal_error = "vantor-macros internal error";

// A string literal that is such a message, anywhere in `tokens`.
bool mentions_internal_error(const TokenStream& tokens) {
  for (const TokenTree& t : tokens) {
    if (t.is_group()
            ? mentions_internal_error(t.stream())
            : t.is_literal() && t.text().size() > internal_error.size() && t.text()[0] == '"' &&
                  std::string_view(t.text().data() + 1, internal_error.size()) == internal_error)
      return true;
  }
  return false;
}

// A fault of the core comes back as a panic or, from a quotation or a stuck parse, as a
// compile error; either names an internal error.
bool names_internal_error(const MacroOutput& out) {
  if (out.panicked)
    return std::string_view(out.panic_message.data(), out.panic_message.size())
        .starts_with(internal_error);
  return mentions_internal_error(out.tokens);
}

// An item that parses as a function always comes back as a function: its expansion, alone or
// followed by exactly one error, named as the input and no longer `async`. Any other item comes
// back unchanged, with its spans, followed by exactly one error.
void check_entry_point(const fuzz::Decoded& in, const MacroOutput& out) {
  fuzz::require(!out.panicked, "an entry-point attribute panicked");
  size_t errors = fuzz::trailing_errors(out.tokens);
  fuzz::require(errors <= 1, "more than one error rendered");
  TokenStream body = fuzz::without_trailing_errors(out.tokens, errors);
  auto input = syntax::parse_all(in.item, entry::ItemFn::parse);
  if (!input) {
    fuzz::require(errors == 1 && fuzz::same_tokens(body, in.item, true),
                  "an item that is no function did not come back unchanged with one error");
    return;
  }
  auto expanded = syntax::parse_all(body, entry::ItemFn::parse);
  fuzz::require(expanded.ok(), "the expansion is not a function item");
  fuzz::require(!expanded->signature.is_async(), "the expansion is still async");
  const TokenTree& name = expanded->signature.ident;
  fuzz::require(
      name.text() == input->signature.ident.text() && name.span() == input->signature.ident.span(),
      "the expansion renamed the function");
  fuzz::require(fuzz::trailing_errors(body) == 0, "an error rendered inside the expansion");
}

// The two failing attributes answer with their one error at the call site, whatever they get.
void check_fail_attribute(const MacroOutput& out) {
  fuzz::require(!out.panicked && out.tokens.size() == 8 && fuzz::trailing_errors(out.tokens) == 1,
                "a failing attribute answered with something else than its one error");
  for (const TokenTree& t : out.tokens)
    fuzz::require(t.span() == call_site, "a span off the call site");
}

// Panics exactly when the input has no leading group or that group holds more than 64 trees;
// otherwise declares one variant per tree.
void check_output_enum(const TokenStream& input, const MacroOutput& out) {
  if (input.empty() || !input[0].is_group()) {
    fuzz::require(out.panicked && out.panic_message == "unexpected macro input",
                  "input without a leading group was not refused");
    return;
  }
  size_t branches = input[0].stream().size();
  if (branches > 64) {
    fuzz::require(out.panicked && out.panic_message == "up to 64 branches supported",
                  "more than 64 branches were not refused");
    return;
  }
  fuzz::require(!out.panicked, "the output-enum macro panicked on a valid input");
  size_t variants = 0;
  for (const TokenTree& t : out.tokens)
    if (t.is_group(Delimiter::Brace))
      for (const TokenTree& v : t.stream()) variants += v.is_group(Delimiter::Parenthesis);
  fuzz::require(variants == branches, "not one variant per branch");
}

void check_clean_pattern(const TokenStream& input, const MacroOutput& out) {
  fuzz::require(!out.panicked, "the pattern cleaner panicked");
  // A pattern nested past the parser's bound is answered with one error alone; reaching the
  // bound takes at least one token per level.
  if (fuzz::trailing_errors(out.tokens) == 1 && out.tokens.size() == 8) {
    fuzz::require(fuzz::count_tokens(input) > syntax::max_depth,
                  "the pattern cleaner answered an error for a pattern within the depth bound");
    return;
  }
  fuzz::require(fuzz::only_removes_ref_and_mut(input, out.tokens),
                "the pattern cleaner did more than remove `ref` and `mut`");
  MacroOutput again = run_macro(VANTOR_MACRO_SELECT_PRIV_CLEAN_PATTERN, TokenStream{}, out.tokens);
  fuzz::require(!again.panicked && fuzz::same_tokens(again.tokens, out.tokens, true),
                "cleaning a cleaned pattern changed it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t index = macro_index();
  fuzz::LazyGroups lazy;
  fuzz::Decoded in = fuzz::decode_tokens(data, size, lazy);
  bool function_like = index >= VANTOR_MACRO_SELECT_PRIV_DECLARE_OUTPUT_ENUM;
  TokenStream input = function_like ? in.args : in.item;
  MacroOutput out =
      function_like ? run_macro(index, TokenStream{}, input) : run_macro(index, in.args, in.item);
  fuzz::require(!names_internal_error(out), "the macro met a fault of its own");
  if (!out.panicked) fuzz::check_well_formed(out.tokens, in.spans);
  switch (index) {
    case 0:
    case 1:
    case 2:
    case 3:
      check_entry_point(in, out);
      break;
    case 4:
    case 5:
      check_fail_attribute(out);
      break;
    case 6:
      check_output_enum(input, out);
      break;
    case 7:
      check_clean_pattern(input, out);
      break;
  }
  return 0;
}
