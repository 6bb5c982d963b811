// User text that must not change the program: a `crate = "..."` value becomes one path or is
// refused, and messages that quote user text stay one string literal holding exactly that text.
#include <string>
#include <vector>

#include "entry/front_ends.h"
#include "syntax/literal.h"
#include "test_support.h"
#include "tools/lib/printer.h"

namespace {

using namespace vantor;
using namespace vantor::testing;

// The item gets one span of its own, far from those of the argument text.
constexpr Span item_span{100000};

TokenStream expand_main(const Lexed& args) {
  auto item = lex("async fn main() { work(); }", item_span);
  EXPECT_TRUE(item.ok());
  return entry::main(args.tokens, *item, true);
}

bool is_error_at(const TokenStream& out, size_t at) {
  return at + 8 <= out.size() && out[at + 5].is_ident("compile_error") &&
         out[at + 7].is_group(Delimiter::Brace);
}

// The message of the one error that ends `out`, read back from its string literal as the
// compiler reads it; empty if `out` does not end in exactly one error.
std::string trailing_message(const TokenStream& out) {
  if (out.size() < 8 || !is_error_at(out, out.size() - 8) ||
      (out.size() >= 16 && is_error_at(out, out.size() - 16)))
    return "";
  const TokenStream& inside = out.back().stream();
  if (inside.size() != 1) return "";
  // Printed and lexed again, the literal must still be one string literal.
  auto relexed = lex(print(inside), call_site);
  if (!relexed || relexed->size() != 1) return "";
  syntax::Lit lit = syntax::classify_literal((*relexed)[0]);
  return lit.kind == syntax::LitKind::Str ? std_string(lit.value) : "";
}

// Every token below `stream` that carries `span`, in order, as text.
void tokens_at(const TokenStream& stream, Span span, std::vector<std::string>& out) {
  for (const TokenTree& t : stream) {
    if (t.is_group()) {
      if (t.span() == span) out.push_back("<group>");
      tokens_at(t.stream(), span, out);
    } else if (t.span() == span) {
      out.push_back(t.is_punct() ? std::string(1, t.punct_char()) : std::string(t.text()));
    }
  }
}

TEST(RobustInput, CrateValueBecomesExactlyOnePathOrIsRefused) {
  struct Case {
    const char* value;  // the string literal as written
    const char* path;   // the path's tokens, space separated; null when refused
  };
  const Case cases[] = {
      {R"("x; fn evil() {}")", nullptr},
      {R"("x::y as z")", nullptr},
      {R"("x /* */")", "x"},
      {R"("x /* */ y")", nullptr},
      {R"("\u{e9}t\u{e9}::caf\u{e9}")", "\xC3\xA9t\xC3\xA9 : : caf\xC3\xA9"},
      {R"("::rt")", ": : rt"},
      {R"("")", nullptr},
      {R"("  ")", nullptr},
      {R"("x\n#[evil] fn f() {}")", nullptr},
      {R"("x}")", nullptr},
      {R"("x\"; evil(\"")", nullptr},
      {R"("x // comment")", "x"},
      {R"(r#"x"; fn evil() {}"#)", nullptr},
  };
  for (const Case& c : cases) {
    Lexed args = lex_or_fail(std::string("flavor = \"current_thread\", crate = ") + c.value);
    Span literal = args.tokens.back().span();
    TokenStream out = expand_main(args);
    std::vector<std::string> at_literal;
    if (c.path == nullptr) {
      std::string value = std_string(syntax::classify_literal(args.tokens.back()).value);
      EXPECT_EQ(trailing_message(out),
                "Failed to parse value of `crate` as path: \"" + value + "\"")
          << c.value;
      // Apart from the error itself, nothing of the text reaches the output.
      TokenStream before_error;
      for (size_t i = 0; i + 8 < out.size(); ++i) before_error.push(out[i]);
      tokens_at(before_error, literal, at_literal);
      EXPECT_TRUE(at_literal.empty()) << c.value;
      continue;
    }
    EXPECT_EQ(trailing_message(out), "") << c.value;
    EXPECT_FALSE(is_error_at(out, out.size() - 8)) << c.value;
    // Each use of the runtime's path is the path's tokens, and nothing else carries the span.
    tokens_at(out, literal, at_literal);
    std::string seen;
    for (const std::string& t : at_literal) seen += (seen.empty() ? "" : " ") + t;
    std::string one = c.path;
    ASSERT_FALSE(seen.empty()) << c.value;
    std::string expected = one;
    while (expected.size() < seen.size()) expected += " " + one;
    EXPECT_EQ(seen, expected) << c.value;
  }
}

TEST(RobustInput, MessagesQuotingUserTextStayOneStringLiteral) {
  struct Case {
    const char* args;
    std::string message;
  };
  const std::string flavors = ". The runtime flavors are `current_thread` and `multi_thread`.";
  const std::string behaviors =
      ". The unhandled panic behaviors are `ignore` and `shutdown_runtime`.";
  const Case cases[] = {
      {R"(flavor = "a\"b")", "No such runtime flavor `a\"b`" + flavors},
      {R"(flavor = "back\\slash\\")", "No such runtime flavor `back\\slash\\`" + flavors},
      {R"(flavor = "line\nbreak\r\ttab")", "No such runtime flavor `line\nbreak\r\ttab`" + flavors},
      {R"(flavor = r#"x"} fn evil() { "#)", "No such runtime flavor `x\"} fn evil() { `" + flavors},
      {R"(flavor = "nul\0")", std::string("No such runtime flavor `nul\0`", 29) + flavors},
      {R"(flavor = "\u{1F600}\u{202E}")",
       "No such runtime flavor `\xF0\x9F\x98\x80\xE2\x80\xAE`" + flavors},
      {R"(flavor = "current_thread", unhandled_panic = "\"); evil(); (\"")",
       "No such unhandled panic behavior `\"); evil(); (\"`" + behaviors},
      {R"(crate = "a\"b\\")", "Failed to parse value of `crate` as path: \"a\"b\\\""},
  };
  for (const Case& c : cases) {
    TokenStream out = expand_main(lex_or_fail(c.args));
    EXPECT_EQ(trailing_message(out), c.message) << c.args;
  }
}

}  // namespace
