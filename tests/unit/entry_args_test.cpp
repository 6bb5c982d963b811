// Reading the attribute arguments into a validated configuration: every option, every
// message with its place, and which error wins when several are present.
#include <gtest/gtest.h>

#include <string>

#include "adt/lower_case.h"
#include "entry/args.h"
#include "entry/item_fn.h"
#include "syntax/literal.h"
#include "test_support.h"

namespace vantor::entry {
namespace {

using testing::dump;
using testing::lex_or_fail;
using testing::Lexed;

// Which attribute macro `run` stands in for, together with whether the multi-thread scheduler is
// available. `Main` and `Test` have it; `MainRt` and `TestRt` do not, which is how the validation
// cases reach the `rt-multi-thread` errors.
enum class Attr { Main, MainRt, Test, TestRt };

// Renders a configuration in a fixed order: flavor, workers, paused, crate, panic. The order of
// the arguments does not matter, so a case that gives `unhandled_panic` before `crate` still
// expects `crate=rt panic=ignore`. The flavor is always printed, while an option left out of the
// arguments adds nothing, so an exact match also proves that no other option was set.
std::string describe_config(const FinalConfig& config) {
  std::string out = config.flavor == RuntimeFlavor::MultiThread ? "multi_thread" : "current_thread";
  if (config.worker_threads) out += " workers=" + std::to_string(*config.worker_threads);
  // The first test asks whether the option was given and the dereference asks for its value, so an
  // explicit `start_paused = false` prints ` paused=false` and stays distinct from an absent
  // option.
  if (config.start_paused) out += *config.start_paused ? " paused=true" : " paused=false";
  // The crate is kept as tokens and an empty stream means it was not given. The dump separates
  // tokens by spaces and shows `::` as `:~ :`, so `a::b` is expected as `a :~ : b`.
  if (!config.crate_name.empty()) out += " crate=" + testing::dump_text(config.crate_name);
  if (config.unhandled_panic) {
    out += *config.unhandled_panic == UnhandledPanic::Ignore ? " panic=ignore"
                                                             : " panic=shutdown_runtime";
  }
  return out;
}

// Runs `build_config` on `#[attr(args)] item`, written as `(args) item` so that one lexed text
// gives both token streams and their spans: "ok <config>" or "L:C-L:C message".
std::string run(Attr attr, const std::string& args, const std::string& item = "async fn f() {}") {
  // The opening parenthesis takes column 1, which is why spans in the tables start at 2. Changing
  // this wrapper would shift each expected position. With empty `args` the text is still `() async
  // fn f() {}`, so the first token remains a group.
  Lexed in = lex_or_fail("(" + args + ") " + item);
  // Token 0 is the whole parenthesised group, so everything after it belongs to the item. The
  // tokens keep their spans from the shared text, so an error in the item can be located with the
  // same `in.map`.
  TokenStream item_tokens(Vec<TokenTree>(in.tokens.begin() + 1, in.tokens.end()));
  // The item is parsed ahead of the arguments, so if neither can be parsed the `item: ` error is
  // the one returned. The two prefixes keep parse failures apart from errors of `build_config`: an
  // expected string without a prefix also states that both parses succeeded, as for `foo =
  // bar(1)`, whose value is only refused later with `Must be a literal`.
  auto input = syntax::parse_all(item_tokens, ItemFn::parse);
  if (!input) return "item: " + dump(input.error(), in.map);
  auto list = syntax::parse_meta_list(in.tokens[0].stream());
  if (!list) return "list: " + dump(list.error(), in.map);
  // Splits the four enumerators into the two independent flags of `build_config`. For example
  // `TestRt` gives `is_test` true and `rt_multi_thread` false.
  const bool is_test = attr == Attr::Test || attr == Attr::TestRt;
  const bool rt_multi_thread = attr == Attr::Main || attr == Attr::Test;
  FinalConfig config;
  // `config` is filled through the reference and is described only when the status is good; after
  // an error its contents are not looked at.
  Status built = build_config(*input, *list, is_test, rt_multi_thread, config);
  if (!built) return dump(built.error(), in.map);
  return "ok " + describe_config(config);
}

// One row of a table: `expected` is the complete result of `run`, compared as a whole, so
// punctuation and the final period of a message count too.
struct Case {
  Attr attr;
  const char* args;
  const char* expected;
};

// The argument text starts at column 2. A negative value is blamed at its `-`, the first token
// of the literal.
const Case option_cases[] = {
    // Defaults by attribute, and the flavor.
    {Attr::Main, "", "ok multi_thread"},
    {Attr::Test, "", "ok current_thread"},
    {Attr::TestRt, "", "ok current_thread"},
    {Attr::Main, "flavor = \"current_thread\"", "ok current_thread"},
    {Attr::Test, "flavor = \"multi_thread\"", "ok multi_thread"},
    {Attr::Main, "Flavor = \"current_thread\"", "ok current_thread"},
    {Attr::Main, "flavor = r\"current_thread\"", "ok current_thread"},
    {Attr::Main, "flavor = \"Multi_Thread\"",
     "1:11-1:25 No such runtime flavor `Multi_Thread`. The runtime flavors are `current_thread` "
     "and `multi_thread`."},
    {Attr::Main, "flavor = \"single_thread\"",
     "1:11-1:26 The single threaded runtime flavor is called `current_thread`."},
    {Attr::Main, "flavor = \"basic_scheduler\"",
     "1:11-1:28 The `basic_scheduler` runtime flavor has been renamed to `current_thread`."},
    {Attr::Main, "flavor = \"threaded_scheduler\"",
     "1:11-1:31 The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`."},
    {Attr::Main, "flavor = \"single_threaded\"",
     "1:11-1:28 No such runtime flavor `single_threaded`. The runtime flavors are "
     "`current_thread` and `multi_thread`."},
    {Attr::Main, "flavor = 1", "1:11-1:12 Failed to parse value of `flavor` as string."},
    {Attr::Main, "flavor = current_thread", "1:11-1:25 Must be a literal"},
    // worker_threads.
    {Attr::Main, "worker_threads = 4", "ok multi_thread workers=4"},
    {Attr::Main, "WORKER_THREADS = 2", "ok multi_thread workers=2"},
    {Attr::Main, "worker_threads = 0x10", "ok multi_thread workers=16"},
    {Attr::Main, "worker_threads = 16usize", "ok multi_thread workers=16"},
    {Attr::Main, "worker_threads = 0", "1:19-1:20 `worker_threads` may not be 0."},
    {Attr::Main, "worker_threads = 0x0", "1:19-1:22 `worker_threads` may not be 0."},
    {Attr::Main, "worker_threads = 18446744073709551616",
     "1:19-1:39 Failed to parse value of `worker_threads` as integer: number too large to fit in "
     "target type"},
    {Attr::Main, "worker_threads = \"4\"",
     "1:19-1:22 Failed to parse value of `worker_threads` as integer."},
    {Attr::Main, "worker_threads = -1",
     "1:19-1:20 Failed to parse value of `worker_threads` as integer: invalid digit found in "
     "string"},
    {Attr::Main, "worker_threads = -1,", "1:19-1:21 Must be a literal"},
    {Attr::Main, "worker_threads = -1, flavor = \"multi_thread\"", "1:19-1:21 Must be a literal"},
    // start_paused.
    {Attr::Test, "start_paused = true", "ok current_thread paused=true"},
    {Attr::Test, "start_paused = false", "ok current_thread paused=false"},
    {Attr::Test, "start_paused = \"true\"",
     "1:17-1:23 Failed to parse value of `start_paused` as bool."},
    // crate.
    {Attr::Main, "crate = \"::my_runtime\"", "ok multi_thread crate=:~ : my_runtime"},
    {Attr::Main, "crate = \"a::b\"", "ok multi_thread crate=a :~ : b"},
    {Attr::Main, "crate = \"1abc\"",
     "1:10-1:16 Failed to parse value of `crate` as path: \"1abc\""},
    {Attr::Main, "crate = a::b", "1:10-1:14 Must be a literal"},
    {Attr::Main, "crate = 5", "1:10-1:11 Failed to parse value of `crate` as path."},
    // unhandled_panic.
    {Attr::Test, "unhandled_panic = \"ignore\"", "ok current_thread panic=ignore"},
    {Attr::Test, "unhandled_panic = \"shutdown_runtime\"",
     "ok current_thread panic=shutdown_runtime"},
    {Attr::Test, "unhandled_panic = \"Ignore\"",
     "1:20-1:28 No such unhandled panic behavior `Ignore`. The unhandled panic behaviors are "
     "`ignore` and `shutdown_runtime`."},
    {Attr::Test, "unhandled_panic = 1",
     "1:20-1:21 Failed to parse value of `unhandled_panic` as string."},
    // Everything at once.
    {Attr::Main, "flavor = \"multi_thread\", worker_threads = 8, crate = \"rt\"",
     "ok multi_thread workers=8 crate=rt"},
    {Attr::Test,
     "flavor = \"current_thread\", start_paused = true, unhandled_panic = \"ignore\", crate = "
     "\"rt\",",
     "ok current_thread paused=true crate=rt panic=ignore"},
};

// Names are matched after lower-casing and messages show the lower-cased form, so `Foo` is
// reported as `foo`. The form of an item changes its message: a bare `core_threads` is unknown,
// while `core_threads = 4` is told of the new name. An unknown bare name ends its message with a
// period and an unknown `name = value` does not. `core_threads = x` shows that the value must be a
// literal before the name is judged.
const Case item_form_cases[] = {
    // Path items.
    {Attr::Main, "multi_thread",
     "1:2-1:14 Set the runtime flavor with #[vantor::main(flavor = \"multi_thread\")]."},
    {Attr::Main, "threaded_scheduler",
     "1:2-1:20 Set the runtime flavor with #[vantor::main(flavor = \"multi_thread\")]."},
    {Attr::TestRt, "single_threaded",
     "1:2-1:17 Set the runtime flavor with #[vantor::test(flavor = \"current_thread\")]."},
    {Attr::Main, "Basic_Scheduler",
     "1:2-1:17 Set the runtime flavor with #[vantor::main(flavor = \"current_thread\")]."},
    {Attr::Main, "current_thread",
     "1:2-1:16 Set the runtime flavor with #[vantor::main(flavor = \"current_thread\")]."},
    {Attr::Main, "crate", "1:2-1:7 The `crate` attribute requires an argument."},
    {Attr::Main, "Worker_Threads", "1:2-1:16 The `worker_threads` attribute requires an argument."},
    {Attr::Main, "single_thread",
     "1:2-1:15 Unknown attribute single_thread is specified; expected one of: `flavor`, "
     "`worker_threads`, `start_paused`, `crate`, `unhandled_panic`."},
    {Attr::Main, "Foo",
     "1:2-1:5 Unknown attribute foo is specified; expected one of: `flavor`, `worker_threads`, "
     "`start_paused`, `crate`, `unhandled_panic`."},
    {Attr::Main, "core_threads",
     "1:2-1:14 Unknown attribute core_threads is specified; expected one of: `flavor`, "
     "`worker_threads`, `start_paused`, `crate`, `unhandled_panic`."},
    {Attr::Main, "a::flavor", "1:2-1:11 Must have specified ident"},
    // List items.
    {Attr::Main, "flavor(\"multi_thread\")", "1:2-1:24 Unknown attribute inside the macro"},
    {Attr::Main, "flavor[1]", "1:2-1:11 Unknown attribute inside the macro"},
    // Name-value items.
    {Attr::Main, "a::b = 1", "1:2-1:10 Must have specified ident"},
    {Attr::Main, "::flavor = \"x\"", "1:2-1:16 Must have specified ident"},
    {Attr::Main, "core_threads = 4",
     "1:2-1:18 Attribute `core_threads` is renamed to `worker_threads`"},
    {Attr::Main, "core_threads = x", "1:17-1:18 Must be a literal"},
    {Attr::Main, "foo = 1",
     "1:2-1:9 Unknown attribute foo is specified; expected one of: `flavor`, `worker_threads`, "
     "`start_paused`, `crate`, `unhandled_panic`"},
    {Attr::Main, "r#flavor = \"x\"",
     "1:2-1:16 Unknown attribute r#flavor is specified; expected one of: `flavor`, "
     "`worker_threads`, `start_paused`, `crate`, `unhandled_panic`"},
    {Attr::Main, "foo = bar(1)", "1:8-1:14 Must be a literal"},
    // Given twice: the second value is blamed without being read.
    {Attr::Main, "flavor = \"current_thread\", flavor = \"current_thread\"",
     "1:38-1:54 `flavor` set multiple times."},
    {Attr::Main, "flavor = 1, flavor = 2",
     "1:11-1:12 Failed to parse value of `flavor` as string."},
    {Attr::Main, "worker_threads = 2, worker_threads = 0",
     "1:39-1:40 `worker_threads` set multiple times."},
    {Attr::Test, "start_paused = true, Start_Paused = 1",
     "1:38-1:39 `start_paused` set multiple times."},
    {Attr::Main, "crate = \"a\", crate = 5", "1:23-1:24 `crate` set multiple times."},
    {Attr::Test, "unhandled_panic = \"ignore\", unhandled_panic = \"x\"",
     "1:48-1:51 `unhandled_panic` set multiple times."},
};

// Validation against the flavor and the availability of the multi-thread scheduler: the first
// broken rule wins, in the order availability, workers, start_paused, unhandled_panic.
const Case validation_cases[] = {
    {Attr::MainRt, "",
     "call-site The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature "
     "is disabled."},
    {Attr::MainRt, "flavor = \"current_thread\"", "ok current_thread"},
    {Attr::MainRt, "worker_threads = 2",
     "call-site The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature "
     "is disabled."},
    {Attr::TestRt, "flavor = \"multi_thread\", start_paused = true",
     "call-site The runtime flavor `multi_thread` requires the `rt-multi-thread` feature."},
    {Attr::Test, "worker_threads = 2",
     "1:19-1:20 The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
     "`#[vantor::test(flavor = \"multi_thread\")]`"},
    {Attr::TestRt, "worker_threads = 2",
     "1:19-1:20 The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
     "`#[vantor::test(flavor = \"multi_thread\")]`"},
    {Attr::Main, "start_paused = false",
     "1:17-1:22 The `start_paused` option requires the `current_thread` runtime flavor. Use "
     "`#[vantor::main(flavor = \"current_thread\")]`"},
    {Attr::Main, "unhandled_panic = \"ignore\"",
     "1:20-1:28 The `unhandled_panic` option requires the `current_thread` runtime flavor. Use "
     "`#[vantor::main(flavor = \"current_thread\")]`"},
    {Attr::Test, "flavor = \"multi_thread\", start_paused = true, unhandled_panic = \"ignore\"",
     "1:42-1:46 The `start_paused` option requires the `current_thread` runtime flavor. Use "
     "`#[vantor::test(flavor = \"current_thread\")]`"},
    {Attr::Main, "flavor = \"current_thread\", worker_threads = 4, start_paused = true",
     "1:46-1:47 The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
     "`#[vantor::main(flavor = \"multi_thread\")]`"},
    // Reading errors come before validation, whatever their position.
    {Attr::MainRt, "worker_threads = 2, foo = 1",
     "1:22-1:29 Unknown attribute foo is specified; expected one of: `flavor`, `worker_threads`, "
     "`start_paused`, `crate`, `unhandled_panic`"},
};

// Takes a half-open pointer range so that tables of different lengths can share the loop. Each row
// uses the default item `async fn f() {}`; a test that needs another item has to call `run`
// itself.
void check_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    // `run` returns a `std::string`, so this compares text and not pointers. `EXPECT_EQ` does not
    // stop the loop, so one run reports each mismatching row, and the streamed arguments tell
    // which row it was.
    EXPECT_EQ(run(c->attr, c->args), c->expected) << "args: " << c->args;
  }
}

// To work out a position in this table, count from column 2: in `worker_threads = 0` the name
// fills columns 2 to 15, the `=` is at 17 and the value at 19. The end is exclusive, hence
// `1:19-1:20`. A lone `-1` is read as a negative literal and blamed at its `-`, but with a comma
// after it the value is no longer taken as a literal and the span covers both tokens, `1:19-1:21`.
TEST(EntryArgs, EachOptionReadAndChecked) {
  check_cases(std::begin(option_cases), std::end(option_cases));
}

// Errors about the form or name of an item mostly span the whole item, those about a value only
// the value. Items are read in order and reading stops at the first error: `flavor = 1, flavor =
// 2` reports the bad first value and never reaches the repetition.
TEST(EntryArgs, ItemFormsAndRepeats) {
  check_cases(std::begin(item_form_cases), std::end(item_form_cases));
}

// Availability errors are placed at `call-site`, since they concern the attribute as a whole,
// while the others point at the value of the offending option. Giving an option is what breaks a
// rule, not its value: `start_paused = false` is refused under `multi_thread` as well. With both
// `start_paused` and `unhandled_panic` given under that flavor, `start_paused` is named, at
// `1:42`.
TEST(EntryArgs, ValidationAgainstFlavorInOrder) {
  check_cases(std::begin(validation_cases), std::end(validation_cases));
}

// Both arguments would be errors by themselves, `foo(1)` as a list item and `bar` as an unknown
// name, yet the missing `async` is what gets reported. The text is `(foo(1), bar) pub fn f() {}`,
// which puts `fn` at columns 19 and 20. There is no `item: ` prefix, so the item itself parses
// without `async` and the check is made in `build_config`.
TEST(EntryArgs, MissingAsyncIsReportedAtFnBeforeAnyArgument) {
  EXPECT_EQ(run(Attr::Main, "foo(1), bar", "pub fn f() {}"),
            "1:19-1:21 the `async` keyword is missing from the function declaration");
}

// --- the value readers, on every literal kind ---

syntax::Lit lit_of(const Lexed& in) {
  // All tokens are passed, not just the first, because a negative number such as `-1` is lexed as
  // two tokens that form one literal.
  auto lit = syntax::literal_from_tokens(in.tokens);
  if (!lit) {
    // `ADD_FAILURE` records the failure and carries on; the fatal `FAIL` cannot be used in a
    // function that returns a value. The caller then goes on with a default literal, so a second
    // mismatch may follow this one.
    ADD_FAILURE() << "not a literal";
    return {};
  }
  return *lit;
}

// Gives the number in decimal, or the located error, so one expected string serves both outcomes.
// `n` is the option name that appears in the messages.
std::string read_int(const char* source) {
  Lexed in = lex_or_fail(source);
  uint64_t value = 0;
  // The span handed over is that of the first token, which is why errors for `-1` and `-0x10`
  // cover `1:1-1:2` and not the whole literal.
  Status read = parse_int(lit_of(in), in.tokens.front().span(), "n", value);
  return read ? std::to_string(value) : dump(read.error(), in.map);
}

// The two endings of the message tell two failures apart. A literal of another kind, such as
// `1.0`, `2f32` or `"4"`, ends at `as integer.`, while an integer literal whose value cannot be
// taken adds the cause after a colon. The limit is that of `uint64_t`: 18446744073709551615 is
// accepted and one more is too large, in decimal and hexadecimal alike.
TEST(EntryReaders, IntegerReader) {
  const std::pair<const char*, const char*> cases[] = {
      {"4", "4"},
      {"0x1F", "31"},
      {"0o17", "15"},
      {"0b101", "5"},
      {"1_000_000", "1000000"},
      {"16usize", "16"},
      {"7u8", "7"},  // the suffix is not tested
      {"18446744073709551615", "18446744073709551615"},
      {"0xFFFF_FFFF_FFFF_FFFF", "18446744073709551615"},
      {"18446744073709551616",
       "1:1-1:21 Failed to parse value of `n` as integer: number too large to fit in target type"},
      {"0x1_0000_0000_0000_0000",
       "1:1-1:24 Failed to parse value of `n` as integer: number too large to fit in target type"},
      {"-1", "1:1-1:2 Failed to parse value of `n` as integer: invalid digit found in string"},
      {"-0x10", "1:1-1:2 Failed to parse value of `n` as integer: invalid digit found in string"},
      {"1.0", "1:1-1:4 Failed to parse value of `n` as integer."},
      {"2f32", "1:1-1:5 Failed to parse value of `n` as integer."},
      {"\"4\"", "1:1-1:4 Failed to parse value of `n` as integer."},
      {"'4'", "1:1-1:4 Failed to parse value of `n` as integer."},
      {"b'4'", "1:1-1:5 Failed to parse value of `n` as integer."},
      {"b\"4\"", "1:1-1:5 Failed to parse value of `n` as integer."},
      {"c\"4\"", "1:1-1:5 Failed to parse value of `n` as integer."},
      {"true", "1:1-1:5 Failed to parse value of `n` as integer."},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(read_int(source), expected) << source;
}

// The decimal parser's value, or its message.
std::string read_decimal(const char* text) {
  // Calls the digit parser directly, with no literal or option name, so the message comes out
  // bare, without a position or the `Failed to parse value` prefix.
  uint64_t value = 0;
  Status read = parse_u64_decimal(text, value);
  return read ? std::to_string(value) : std_string(read.error().text());
}

TEST(EntryReaders, DecimalParserMessages) {
  // The empty string has its own message, while a lone `+` counts as an invalid digit.
  EXPECT_EQ(read_decimal(""), "cannot parse integer from empty string");
  EXPECT_EQ(read_decimal("+"), "invalid digit found in string");
  // A leading plus is accepted and does not change the value.
  EXPECT_EQ(read_decimal("+12"), "12");
  // Whichever fault comes first in the text decides the message.
  EXPECT_EQ(read_decimal("99999999999999999999x"), "number too large to fit in target type");
  // Here the `x` is met at the second character, before the digits can overflow. In the case
  // above, nineteen nines still fit into 64 bits and the twentieth does not, so overflow is found
  // before the `x` is reached.
  EXPECT_EQ(read_decimal("1x99999999999999999999"), "invalid digit found in string");
}

TEST(EntryReaders, StringAndBoolReaders) {
  struct StringCase {
    const char* source;
    const char* expected;
  };
  const StringCase strings[] = {
      {"\"a\\tb\\u{e9}\"", "a\tb\xC3\xA9"},
      {"r#\"a\\tb\"#", "a\\tb"},
      {"\"x\"suffix", "x"},
      {"'x'", "1:1-1:4 Failed to parse value of `s` as string."},
      {"b\"x\"", "1:1-1:5 Failed to parse value of `s` as string."},
      {"c\"x\"", "1:1-1:5 Failed to parse value of `s` as string."},
      {"1", "1:1-1:2 Failed to parse value of `s` as string."},
      {"false", "1:1-1:6 Failed to parse value of `s` as string."},
  };
  for (const auto& c : strings) {
    Lexed in = lex_or_fail(c.source);
    // Held in a named constant until the comparison is done. `read_int` can pass its literal as a
    // temporary because a number keeps no tie to it.
    const syntax::Lit lit = lit_of(in);  // the value views its text
    StrView value;
    Status read = parse_string(lit, in.tokens.front().span(), "s", value);
    // `value` is read only on success; on failure the located error takes its place, so the table
    // needs one column for both.
    EXPECT_EQ(read ? std_string(value) : dump(read.error(), in.map), c.expected) << c.source;
  }
  // A literal of no recognised form is read by its source text.
  syntax::Lit verbatim = syntax::classify_literal(TokenTree::literal("0b102", Span{7}));
  // `0b102` has a digit that is not binary, so it fits no regular kind. The check is fatal because
  // the lines below rely on this kind; if it fails, the boolean cases further down do not run
  // either.
  ASSERT_EQ(verbatim.kind, syntax::LitKind::Verbatim);
  StrView text;
  // The span is made up, as there is no lexed text behind this token. Nothing here resolves it to
  // a position; only success and the returned text are checked.
  EXPECT_TRUE(parse_string(verbatim, Span{7}, "s", text).ok());
  EXPECT_EQ(std_string(text), "0b102");
  bool flag = false;
  // The fallback to source text belongs to the string reader alone: the same literal is an error
  // when a boolean is wanted.
  EXPECT_FALSE(parse_bool(verbatim, Span{7}, "b", flag).ok());

  // Only the first entry is spelled `std::pair`. It fixes the element type of the list, which the
  // plain braces after it could not supply by themselves.
  for (const auto& [source, expected] :
       {std::pair{"true", "true"}, {"false", "false"}, {"\"true\"", "bad"}, {"1", "bad"}}) {
    Lexed in = lex_or_fail(source);
    bool value = false;
    Status read = parse_bool(lit_of(in), in.tokens.front().span(), "b", value);
    // `bad` is a marker in the table, replaced here by the one error message shared by all refused
    // kinds. It is compared through `std::string`, since `==` on two `const char*` would compare
    // addresses. Only the text is checked, not the place; the `start_paused = "true"` row of the
    // option table covers the span.
    EXPECT_EQ(read ? (value ? "true" : "false") : std_string(read.error().text()),
              std::string(expected) == "bad" ? "Failed to parse value of `b` as bool." : expected)
        << source;
  }
}

// The path is lexed from the content of the string, yet each resulting token carries the span of
// the entire literal: `"rt"` is four characters wide, so `rt` is placed at `1:1-1:5`. The content
// must be one path and nothing else, so trailing tokens, `as`, a leading `<T as U>`, parentheses
// and the empty string are refused.
TEST(EntryReaders, PathReaderYieldsOnePathAtTheLiteral) {
  struct PathCase {
    const char* source;
    const char* expected;  // the path's tokens, each with its span, or the error
  };
  // The string literal spans 1:1 to just past its closing quote.
  const PathCase cases[] = {
      {"\"rt\"", "rt@1:1-1:5"},
      {"\"::my_runtime\"", ":~@1:1-1:15 :@1:1-1:15 my_runtime@1:1-1:15"},
      {"\"a::b\"", "a@1:1-1:7 :~@1:1-1:7 :@1:1-1:7 b@1:1-1:7"},
      {"\"crate::rt\"", "crate@1:1-1:12 :~@1:1-1:12 :@1:1-1:12 rt@1:1-1:12"},
      {"\"a::b<T>\"",
       "a@1:1-1:10 :~@1:1-1:10 :@1:1-1:10 b@1:1-1:10 <@1:1-1:10 T@1:1-1:10 "
       ">@1:1-1:10"},
      // A comment is no token, as in source text.
      {"\"x /* note */\"", "x@1:1-1:15"},
      {"\"1abc\"", "1:1-1:7 Failed to parse value of `c` as path: \"1abc\""},
      {"\"\"", "1:1-1:3 Failed to parse value of `c` as path: \"\""},
      {"\"x; fn evil() {}\"", "1:1-1:18 Failed to parse value of `c` as path: \"x; fn evil() {}\""},
      {"\"x::y as z\"", "1:1-1:12 Failed to parse value of `c` as path: \"x::y as z\""},
      {"\"<T as U>::x\"", "1:1-1:14 Failed to parse value of `c` as path: \"<T as U>::x\""},
      // Generic arguments are `<...>` only; `Fn(A) -> B` sugar belongs to types.
      {"\"Fn(u8) -> u8\"", "1:1-1:15 Failed to parse value of `c` as path: \"Fn(u8) -> u8\""},
      {"\"a::b()\"", "1:1-1:9 Failed to parse value of `c` as path: \"a::b()\""},
      {"\"x /* open\"", "1:1-1:12 Failed to parse value of `c` as path: \"x /* open\""},
      {"\"/// doc\\nx\"", "1:1-1:13 Failed to parse value of `c` as path: \"/// doc\nx\""},
      {"\"a\"suffix", "1:1-1:10 Failed to parse value of `c` as path: \"a\""},
      {"\"say \\\"hi\\\"\"", "1:1-1:13 Failed to parse value of `c` as path: \"say \"hi\"\""},
      {"5", "1:1-1:2 Failed to parse value of `c` as path."},
      {"'a'", "1:1-1:4 Failed to parse value of `c` as path."},
  };
  // The error quotes the decoded value without escaping it again, so the source `\n` appears as a
  // real line break and `\"hi\"` as `"hi"`. A suffix is refused here, although `parse_string`
  // ignores one, and the message shows the value without it.
  for (const auto& c : cases) {
    Lexed in = lex_or_fail(c.source);
    auto path = parse_path(lit_of(in), in.tokens.front().span(), "c");
    // Success yields a token list and failure an error, and both are dumped through the same map,
    // so a wrong span on a path token fails the case just as a wrong error position does.
    EXPECT_EQ(path ? dump(path->tokens, in.map) : dump(path.error(), in.map), c.expected)
        << c.source;
  }
}

// Lower-casing may change the byte length: `İ` grows from two bytes to three and the Kelvin sign
// shrinks from three to one. A capital sigma depends on its neighbours: it becomes the final form
// `ς` when a cased letter comes before it and none after, and `σ` otherwise. Combining marks are
// skipped in both directions, and `_` is not cased, so it neither starts nor continues a word. The
// `r#` prefix is kept, which is why `r#flavor` does not match the option `flavor`.
TEST(EntryOptionNames, FullUnicodeLowerCase) {
  // Non-ASCII text is written as UTF-8 bytes. A hexadecimal escape takes in as many hex digits as
  // follow it, so a new case must not put a letter from `a` to `f` or a digit straight after one
  // without splitting the string literal.
  const std::pair<const char*, const char*> cases[] = {
      {"WORKER_THREADS", "worker_threads"},
      {"r#Flavor", "r#flavor"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                // ÉTÉ
      {"\xC4\xB0", "i\xCC\x87"},                                 // İ: two characters
      {"\xE2\x84\xAA", "k"},                                     // Kelvin sign
      {"\xE1\xBA\x9E", "\xC3\x9F"},                              // capital sharp s
      {"\xC7\x85", "\xC7\x86"},                                  // title-case Dž
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret
      {"\xCE\xA3", "\xCF\x83"},                                  // Σ alone
      {"\xCE\x91\xCE\xA3", "\xCE\xB1\xCF\x82"},                  // ΑΣ: final
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                  // ΣΑ: not final
      {"\xCE\x91\xCE\xA3_", "\xCE\xB1\xCF\x82_"},                // ΑΣ_: final
      {"\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x83\xCE\xB1"},  // ΑΣΑ: medial
      {"\xCE\x91\xCC\x81\xCE\xA3", "\xCE\xB1\xCC\x81\xCF\x82"},  // Α´Σ: mark skipped
      {"\xCE\x91\xCE\xA3\xCC\x81\xCE\x91", "\xCE\xB1\xCF\x83\xCC\x81\xCE\xB1"},  // ΑΣ´Α
      {"_\xCE\xA3", "_\xCF\x83"},  // nothing cased before
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(to_lower(text), expected) << text;
}

}  // namespace
}  // namespace vantor::entry
