// One macro call, repeated, for callgrind: `calls CASE` runs case CASE of the table ten times
// (the first call warms the allocator; callgrind counts the instructions inside run_macro).
// The cases are the inputs whose cost the build's choice of unoptimised code affects: the
// typical test, attribute arguments and a return type, a `crate` path, the `select!` helpers.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diagnostics/lex.h"
#include "lib/macros.h"

namespace {

struct Case {
  const char* name;
  uint32_t macro;  // a `vantor_macro` of lib/abi.h
  const char* args;
  const char* item;
};

constexpr Case cases[] = {
    {"test, typical body", VANTOR_MACRO_TEST, "",
     "async fn adds_one() {\n let x = compute(1).await;\n let y = x + 1;\n"
     " assert_eq!(y, x + 1);\n}\n"},
    {"test, 2 options, 2 attributes, return type", VANTOR_MACRO_TEST,
     "flavor = \"multi_thread\", worker_threads = 4",
     "#[ignore]\n#[should_panic(expected = \"boom\")]\n"
     "async fn retries() -> Result<(), Box<dyn std::error::Error + Send>> {\n"
     " let x = compute(1).await?;\n Ok(())\n}\n"},
    {"main, crate path and 2 options, return type", VANTOR_MACRO_MAIN,
     "crate = \"::my_rt::inner\", flavor = \"current_thread\", start_paused = true",
     "pub(crate) async fn main() -> std::io::Result<()> { serve().await?; Ok(()) }"},
    {"select output enum, 4 branches", VANTOR_MACRO_SELECT_PRIV_DECLARE_OUTPUT_ENUM, "",
     "(_ _ _ _)"},
    {"select pattern, or-pattern", VANTOR_MACRO_SELECT_PRIV_CLEAN_PATTERN, "",
     "Some(ref mut x) | None"},
    {"select pattern, struct", VANTOR_MACRO_SELECT_PRIV_CLEAN_PATTERN, "",
     "Foo { a: ref x, b: (mut y, &z), .. }"},
};
constexpr int case_count = sizeof(cases) / sizeof(cases[0]);

vantor::TokenStream lexed(const char* text) {
  vantor::SourceMap map;
  auto tokens = vantor::lex(text, map);
  if (!tokens) {
    std::fprintf(stderr, "lex error: %s\n", tokens.error().text().c_str());
    std::exit(2);
  }
  return std::move(*tokens);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    for (int i = 0; i < case_count; ++i) std::printf("%d\t%s\n", i, cases[i].name);
    return 0;
  }
  int which = std::atoi(argv[1]);
  if (which < 0 || which >= case_count) return 2;
  const Case& c = cases[which];
  vantor::TokenStream args = lexed(c.args);
  vantor::TokenStream item = lexed(c.item);
  for (int i = 0; i < 10; ++i) {
    vantor::MacroOutput out = vantor::run_macro(c.macro, args, item);
    if (out.panicked || out.tokens.empty()) {
      std::fprintf(stderr, "case %d: the macro failed\n", which);
      return 1;
    }
  }
  return 0;
}
