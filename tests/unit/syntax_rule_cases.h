// Runs one syntax rule over lexed source text and reports what it consumed, what it printed
// back and any error, so that the syntax tests can be written as tables.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "syntax/parse.h"
#include "test_support.h"

namespace vantor::testing {

struct RuleRun {
  bool ok = false;
  size_t consumed = 0;        // top-level input trees the rule consumed
  std::string consumed_dump;  // those trees, with spans
  std::string printed_dump;   // the element printed back, with spans
  std::string error;          // "L:C-L:C message" when the rule failed
};

template <class T>
void print_element(const T& element, TokenStream& out) {
  if constexpr (std::is_same_v<T, TokenStream>) {
    out.append(element);
  } else {
    element.to_tokens(out);
  }
}

template <class Rule>
RuleRun run_rule_on(const TokenStream& tokens, const SourceMap& map, Rule rule) {
  syntax::ParseState state;
  syntax::ParseStream in(state, tokens);
  syntax::ParseStream begin = in.fork();
  auto result = rule(in);
  RuleRun run;
  if (!result) {
    run.error = dump(result.error(), map);
    return run;
  }
  run.ok = true;
  TokenStream consumed = in.tokens_since(begin);
  run.consumed = consumed.size();
  run.consumed_dump = dump(consumed, map);
  TokenStream printed;
  print_element(*result, printed);
  run.printed_dump = dump(printed, map);
  return run;
}

template <class Rule>
RuleRun run_rule(std::string_view source, Rule rule) {
  Lexed lexed = lex_or_fail(source);
  return run_rule_on(lexed.tokens, lexed.map, rule);
}

// A case that must parse: the rule consumes `consumed` top-level trees and prints exactly
// those back, spans included.
#define EXPECT_RULE_ACCEPTS(rule, source, consumed_count)                        \
  do {                                                                           \
    ::vantor::testing::RuleRun run_ = ::vantor::testing::run_rule(source, rule); \
    EXPECT_TRUE(run_.ok) << (source) << ": " << run_.error;                      \
    EXPECT_EQ(run_.consumed, static_cast<size_t>(consumed_count)) << (source);   \
    EXPECT_EQ(run_.printed_dump, run_.consumed_dump) << (source);                \
  } while (0)

#define EXPECT_RULE_REJECTS(rule, source, message)                               \
  do {                                                                           \
    ::vantor::testing::RuleRun run_ = ::vantor::testing::run_rule(source, rule); \
    EXPECT_FALSE(run_.ok) << (source);                                           \
    EXPECT_EQ(run_.error, message) << (source);                                  \
  } while (0)

}  // namespace vantor::testing
