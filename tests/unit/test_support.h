// Helpers for the unit tests: Rust source text in, readable dumps out.
//
//   #include "test_support.h"
//   using namespace vantor::testing;
//
//   Lexed in = lex_or_fail("fn main() {}");        // tokens + their line:column map
//   EXPECT_EQ(dump(in.tokens, in.map), "fn@1:1-1:3 main@1:4-1:8 ()@1:8-1:10 {}@1:11-1:13");
//   EXPECT_EQ(dump_text(in.tokens), "fn main () {}");   // the same without spans
//   EXPECT_EQ(dump(error, in.map), "1:4-1:8 the main function cannot accept arguments");
//   EXPECT_EQ(describe(tree.span(), in.map), "1:4-1:8");
//
// `lex_or_fail` records a test failure and throws on a lex error, so the test stops there.
// Spans read "L:C-L:C" (start, then just past the last character), or "L:C" when they cover
// exactly one character; "call-site" is handle 0 and "?" a handle the map does not know.
// Error dumps always use the full "L:C-L:C" form.
//
// Token dumps, tokens separated by one space:
//   identifier and literal: their text, e.g. `foo`, `r#type`, `"a\n"`, `1u8`
//   punctuation: the character, followed by `~` when Joint, e.g. `:~ :` for `::`
//   group: the delimiters around the dumped contents, e.g. `(a ,~ b)`; `«...»` for an invisible
//   group. With spans, each token and each group is followed by `@` and its span.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "diagnostics/error.h"
#include "diagnostics/lex.h"
#include "tokens/tokens.h"
#include "tools/lib/std_text.h"

namespace vantor::testing {

struct Lexed {
  TokenStream tokens;
  SourceMap map;
};

// Lexes `source`; on a lex error, fails the current test with the error and throws.
Lexed lex_or_fail(std::string_view source);

// "L:C-L:C", "call-site" or "?".
std::string describe(Span span, const SourceMap& map);

// Every token with its text, spacing and span (see above).
std::string dump(const TokenStream& tokens, const SourceMap& map);
// The same, without spans.
std::string dump_text(const TokenStream& tokens);

// "L:C-L:C message": from the start of the first span to the end of the last; "call-site
// message" when both are the call site.
std::string dump(const MacroError& error, const SourceMap& map);

// A test name that spells `input` in [A-Za-z0-9_]: letters and digits kept, each punctuation
// character as a short word (`"` quote, `#` hash, `=` eq, ...), a run of other bytes as one
// word `xHHHH...`, words joined by `_` and the whole cut at a word's end after 60 characters.
//   case_name("r#\"a\"#") == "r_hash_quote_a_quote_hash"
std::string case_name(std::string_view input);

// For INSTANTIATE_TEST_SUITE_P over a table whose cases have a `source` field: each case is
// named by its source (see case_name), so that gtest's and CTest's listings say what it is.
// gtest stops at a name that two cases share.
struct NamedBySource {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.source);
  }
};

}  // namespace vantor::testing
