/*
 * Reads the arguments of a macro attribute into a `FinalConfig`. `build_config` first requires an
 * async function, then sends each argument by its kind to a reader: a list or a bare path ends in
 * an error, and `name = literal` is looked up in a table of `Configuration` setters. A setter
 * refuses an option that is already set, parses the literal with one of the `parse_*` functions
 * and stores the value. Errors travel back as `Status` or `Result`, and the first one stops the
 * reading; if there is none, `Configuration::build` fills in the result.
 */
#include "entry/args.h"

#include "adt/lower_case.h"
#include "tokens/lexer.h"

namespace vantor::entry {
namespace args_detail {

// Ends without a full stop: the message for a bare path adds one, the message for `name = value`
// does not.
constexpr StrView expected_options =
    "expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`";

// The error of an option set a second time, at its value.
Status set_multiple_times(Span span, const char* option) {
  return MacroError::at(span, format("`{}` set multiple times.", option));
}

// The lower-cased name of an item whose path is a single identifier.
Text option_name(const syntax::Path& path) { return to_lower(path.segments.front().ident.text()); }

// The message of an option written without a value, by its lower-cased name: `{}` names the
// attribute where `names_macro`, else the option.
struct PathItemMessage {
  const char* name;
  const char* pattern;
  bool names_macro;
};

constexpr const char* use_multi_thread =
    "Set the runtime flavor with #[{}(flavor = \"multi_thread\")].";
constexpr const char* use_current_thread =
    "Set the runtime flavor with #[{}(flavor = \"current_thread\")].";
constexpr const char* requires_argument = "The `{}` attribute requires an argument.";
// Searched with the lower-cased name, so a new entry must be in lower case or it cannot match. The
// first five are flavor names written as options, which are answered with the `flavor = ...` form
// to use instead.
constexpr PathItemMessage path_item_messages[] = {
    {"threaded_scheduler", use_multi_thread, true},
    {"multi_thread", use_multi_thread, true},
    {"basic_scheduler", use_current_thread, true},
    {"current_thread", use_current_thread, true},
    {"single_threaded", use_current_thread, true},
    {"flavor", requires_argument, false},
    {"worker_threads", requires_argument, false},
    {"start_paused", requires_argument, false},
    {"crate", requires_argument, false},
    {"unhandled_panic", requires_argument, false},
};

// Every way out is an error, since no option is valid without a value; the table only chooses the
// most helpful message.
Status read_path_item(const syntax::Meta& item, StrView macro_name) {
  // Must come before `option_name`, which looks at the first segment alone: `flavor::x` would
  // otherwise be taken for `flavor`.
  if (!item.path.is_ident())
    return MacroError::spanning(item.path.tokens, "Must have specified ident");
  const Text name = option_name(item.path);
  for (const PathItemMessage& m : path_item_messages) {
    if (name == m.name) {
      return MacroError::spanning(item.path.tokens,
                                  format(m.pattern, m.names_macro ? macro_name : name.view()));
    }
  }
  return MacroError::spanning(
      item.path.tokens, format("Unknown attribute {} is specified; {}.", name, expected_options));
}

// The options written `name = literal`, by their lower-cased names.
struct ValueOption {
  const char* name;
  // A pointer to the member that parses and stores this option, so a new option needs a setter and
  // a row in `value_options`, with its name in lower case.
  Status (Configuration::*set)(const syntax::Lit& lit, Span span);
};

constexpr ValueOption value_options[] = {
    {"worker_threads", &Configuration::set_worker_threads},
    {"flavor", &Configuration::set_flavor},
    {"start_paused", &Configuration::set_start_paused},
    {"crate", &Configuration::set_crate_name},
    {"unhandled_panic", &Configuration::set_unhandled_panic},
};

Status read_name_value_item(const syntax::Meta& item, Configuration& config) {
  if (!item.path.is_ident()) return MacroError::spanning(item.tokens, "Must have specified ident");
  const Text name = option_name(item.path);
  // Checked before the name is looked up, so an unknown option whose value is no literal is
  // reported for its value, not for its name.
  Opt<syntax::Lit> lit = item.literal();
  if (!lit) return MacroError::spanning(item.value.tokens, "Must be a literal");
  for (const ValueOption& option : value_options) {
    if (name == option.name) return (config.*option.set)(*lit, lit->span());
  }
  // Reached only with a literal value. A bare `core_threads` goes to `read_path_item`, whose table
  // lacks it, and is reported as unknown.
  if (name == "core_threads") {
    return MacroError::spanning(item.tokens,
                                "Attribute `core_threads` is renamed to `worker_threads`");
  }
  return MacroError::spanning(
      item.tokens, format("Unknown attribute {} is specified; {}", name, expected_options));
}

// A string option's names: each accepted one with its value, each refused one with its
// message (`refusal` set); `unknown` is the message of any other name.
struct Choice {
  const char* name;
  uint8_t value;
  // Used as it stands, whereas `unknown` in `Choices` is a pattern whose `{}` receives the text
  // that was given.
  const char* refusal;
};
struct Choices {
  const Choice* items;
  size_t count;
  const char* unknown;
};

// The 0 of a refused name is a filler that is not read: `read_choice` returns the refusal before
// it would copy the value.
constexpr Choice flavor_names[] = {
    {"current_thread", uint8_t(RuntimeFlavor::CurrentThread), nullptr},
    {"multi_thread", uint8_t(RuntimeFlavor::MultiThread), nullptr},
    {"single_thread", 0, "The single threaded runtime flavor is called `current_thread`."},
    {"basic_scheduler", 0,
     "The `basic_scheduler` runtime flavor has been renamed to `current_thread`."},
    {"threaded_scheduler", 0,
     "The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`."},
};
constexpr Choices flavors = {
    flavor_names, sizeof flavor_names / sizeof flavor_names[0],
    "No such runtime flavor `{}`. The runtime flavors are `current_thread` and `multi_thread`."};

constexpr Choice unhandled_panic_names[] = {
    {"ignore", uint8_t(UnhandledPanic::Ignore), nullptr},
    {"shutdown_runtime", uint8_t(UnhandledPanic::ShutdownRuntime), nullptr},
};
constexpr Choices unhandled_panics = {
    unhandled_panic_names, sizeof unhandled_panic_names / sizeof unhandled_panic_names[0],
    "No such unhandled panic behavior `{}`. The unhandled panic behaviors are `ignore` and "
    "`shutdown_runtime`."};

// The string value of `option` (compared case-sensitively) looked up in `choices`; the errors
// sit at `span`.
Status read_choice(const syntax::Lit& lit, Span span, const char* option, const Choices& choices,
                   uint8_t& value) {
  StrView text;
  if (Status read = parse_string(lit, span, option, text); !read) return read;
  for (size_t i = 0; i < choices.count; ++i) {
    const Choice& choice = choices.items[i];
    // Only option names are lower-cased, not their values: `Flavor = "current_thread"` is
    // accepted, but `flavor = "Current_Thread"` matches no entry and gets the `unknown` message.
    if (text != choice.name) continue;
    if (choice.refusal != nullptr) return MacroError::at(span, choice.refusal);
    value = choice.value;
    return {};
  }
  return MacroError::at(span, format(choices.unknown, text));
}

}  // namespace args_detail

// Takes an optional single `+` and then decimal digits only, so `-1`, `1_000` and a lone `+` are
// refused while `007` reads as 7. `value` is written only on success. The errors sit at the call
// site because no span is known here; `parse_int` reuses their text at the literal's span.
Status parse_u64_decimal(StrView text, uint64_t& value) {
  if (text.empty()) return MacroError::at(call_site, "cannot parse integer from empty string");
  StrView digits = text;
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty()) return MacroError::at(call_site, "invalid digit found in string");
  }
  uint64_t read = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return MacroError::at(call_site, "invalid digit found in string");
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying, as the product would wrap around silently. With
    // `read` at 1844674407370955161, the digit 5 gives the limit (UINT64_MAX - 5) / 10 =
    // 1844674407370955161 and passes, ending exactly at UINT64_MAX; the digit 6 lowers the limit
    // to 1844674407370955160 and is refused.
    if (read > (UINT64_MAX - digit) / 10) {
      return MacroError::at(call_site, "number too large to fit in target type");
    }
    read = read * 10 + digit;
  }
  value = read;
  return {};
}

Status parse_int(const syntax::Lit& lit, Span span, StrView option, uint64_t& value) {
  if (lit.kind != syntax::LitKind::Int) {
    return MacroError::at(span, format("Failed to parse value of `{}` as integer.", option));
  }
  Status read = parse_u64_decimal(lit.value, value);
  if (!read) {
    // Wraps the inner message, as in "Failed to parse value of `worker_threads` as integer: number
    // too large to fit in target type".
    return MacroError::at(
        span, format("Failed to parse value of `{}` as integer: {}", option, read.error().text()));
  }
  return read;
}

Status parse_string(const syntax::Lit& lit, Span span, StrView option, StrView& value) {
  // Verbatim literals pass here too, unlike in `parse_path`, which accepts only `Str`.
  if (lit.kind != syntax::LitKind::Str && lit.kind != syntax::LitKind::Verbatim) {
    return MacroError::at(span, format("Failed to parse value of `{}` as string.", option));
  }
  // A view, not a copy of the characters: the text behind the literal must outlive its use.
  value = lit.value;
  return {};
}

// Whatever is wrong with the string (a suffix, a lexing or parsing error, a form of path not
// accepted), control falls through to the one message at the end, which quotes the string.
Result<syntax::Path> parse_path(const syntax::Lit& lit, Span span, StrView option) {
  if (lit.kind != syntax::LitKind::Str) {
    return MacroError::at(span, format("Failed to parse value of `{}` as path.", option));
  }
  // Every token of the path carries the string literal's span. Comments inside the string are
  // dropped by the lexer as in source text, so "x /* note */" reads as the path `x`.
  if (lit.suffix.empty()) {
    // A lexing error only refuses the string, so its message is not made into an error.
    const LexOutcome lexed = lex_tokens(lit.value, span);
    if (!lexed.failed) {
      auto path = syntax::parse_all(lexed.tokens, [](syntax::ParseStream& in) {
        return syntax::parse_path(in, syntax::PathStyle::Type);
      });
      // False when parsing failed, and the loop tests it first, so `path` is not dereferenced
      // without a value. A path with a qualified self type is refused here as well.
      bool one_path = path && path->qself.empty();
      // Generic arguments are `<...>`; the `Fn(A) -> B` sugar of types names no path to reach.
      for (size_t i = 0; one_path && i < path->segments.size(); ++i) {
        // Only the first token decides: `Fn(A)` starts with a parenthesized group and is refused,
        // while `Vec<(A, B)>` starts with `<` and passes.
        const TokenStream& arguments = path->segments[i].arguments;
        one_path = arguments.empty() || !arguments[0].is_group(Delimiter::Parenthesis);
      }
      if (one_path) return vantor::move(*path);
    }
  }
  return MacroError::at(span,
                        format("Failed to parse value of `{}` as path: \"{}\"", option, lit.value));
}

Status parse_bool(const syntax::Lit& lit, Span span, StrView option, bool& value) {
  if (lit.kind != syntax::LitKind::Bool) {
    return MacroError::at(span, format("Failed to parse value of `{}` as bool.", option));
  }
  value = lit.bool_value;
  return {};
}

Status Configuration::set_flavor(const syntax::Lit& lit, Span span) {
  // Comes before the value is parsed, so a second `flavor` is reported as a duplicate even if its
  // value is malformed. The other setters keep the same order.
  if (flavor) return args_detail::set_multiple_times(span, "flavor");
  uint8_t value = 0;
  Status read = args_detail::read_choice(lit, span, "flavor", args_detail::flavors, value);
  // Undoes the cast made in `flavor_names`. On failure `flavor` stays unset and the 0 in `value`
  // goes unused.
  if (read) flavor = static_cast<RuntimeFlavor>(value);
  return read;
}

Status Configuration::set_worker_threads(const syntax::Lit& lit, Span span) {
  if (worker_threads) return args_detail::set_multiple_times(span, "worker_threads");
  uint64_t count = 0;
  if (Status read = parse_int(lit, span, "worker_threads", count); !read) return read;
  // Tested on the parsed number, so `000` is refused like `0`.
  if (count == 0) return MacroError::at(span, "`worker_threads` may not be 0.");
  worker_threads = SpannedValue<uint64_t>{count, span};
  return {};
}

Status Configuration::set_start_paused(const syntax::Lit& lit, Span span) {
  if (start_paused) return args_detail::set_multiple_times(span, "start_paused");
  bool value = false;
  Status read = parse_bool(lit, span, "start_paused", value);
  if (read) start_paused = SpannedValue<bool>{value, span};
  return read;
}

Status Configuration::set_crate_name(const syntax::Lit& lit, Span span) {
  // There is no separate flag for this option: an empty `crate_name` means it has not been set.
  if (!crate_name.empty()) return args_detail::set_multiple_times(span, "crate");
  auto path = parse_path(lit, span, "crate");
  if (!path) return path.take_error();
  crate_name = vantor::move(path->tokens);
  return {};
}

Status Configuration::set_unhandled_panic(const syntax::Lit& lit, Span span) {
  if (unhandled_panic) return args_detail::set_multiple_times(span, "unhandled_panic");
  uint8_t value = 0;
  Status read =
      args_detail::read_choice(lit, span, "unhandled_panic", args_detail::unhandled_panics, value);
  if (read)
    unhandled_panic = SpannedValue<UnhandledPanic>{static_cast<UnhandledPanic>(value), span};
  return read;
}

Status build_config(const ItemFn& input, const Vec<syntax::Meta>& args, bool is_test,
                    bool rt_multi_thread, FinalConfig& config) {
  // Comes before the arguments are looked at, so a missing `async` is reported in place of any
  // mistake in them.
  if (!input.signature.is_async()) {
    return MacroError::spanning(input.signature.fn_token,
                                "the `async` keyword is missing from the function declaration");
  }
  Configuration options(is_test, rt_multi_thread);
  // Taken while `options` is intact and used only in the loop, before `options` is moved from.
  const StrView macro_name = options.macro_name();
  for (const syntax::Meta& item : args) {
    Status read;
    switch (item.kind) {
      case syntax::MetaKind::List:
        read = MacroError::spanning(item.tokens, "Unknown attribute inside the macro");
        break;
      case syntax::MetaKind::Path:
        read = args_detail::read_path_item(item, macro_name);
        break;
      case syntax::MetaKind::NameValue:
        read = args_detail::read_name_value_item(item, options);
        break;
    }
    // Stops at the first faulty item, so one call reports one bad argument, in the order they were
    // written.
    if (!read) return read.take_error();
  }
  // Reached once every item was accepted, or at once when `args` is empty; the options then stand
  // as they were constructed. `options` is given up here and must not be used afterwards.
  return vantor::move(options).build(config);
}

}  // namespace vantor::entry
