// The lexer on arbitrary bytes: it answers tokens or an error, and printing what it lexed then
// lexing that again gives the same trees.
#include <cstdint>
#include <string_view>

#include "diagnostics/lex.h"
#include "fuzz_support.h"
#include "tools/lib/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SourceMap map;
  auto lexed = lex(text, map);
  if (!lexed) return 0;
  for (const std::string& printed : {print(*lexed), format(*lexed)}) {
    auto again = lex(printed, call_site);
    fuzz::require(again.ok(), "printed tokens do not lex");
    fuzz::require(fuzz::same_tokens(*lexed, *again, false),
                  "printing then lexing changed the tokens");
  }
  return 0;
}
