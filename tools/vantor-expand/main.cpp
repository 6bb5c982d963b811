// vantor-expand: prints a Rust source file with every use of the entry-point attributes
// replaced by what the attribute generates.
//
//   vantor-expand [--features rt-multi-thread|rt|none] [--format auto|rustfmt|plain] [--spans]
//                 [--runtime NAME]... FILE.rs
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "diagnostics/lex.h"
#include "expand.h"
#include "rustfmt.h"
#include "span_listing.h"
#include "tools/lib/printer.h"

namespace {

using vantor::expand_tool::FeatureSet;

#ifndef VANTOR_VERSION
// A build that defines this must supply a quoted string literal, because `--version` joins it to
// the text on either side by literal concatenation.
#define VANTOR_VERSION "unknown"
#endif

constexpr std::string_view usage_text =
    "usage: vantor-expand [--features rt-multi-thread|rt|none] [--format auto|rustfmt|plain]\n"
    "                     [--spans] [--runtime NAME]... FILE.rs\n"
    "       vantor-expand --version | --help\n"
    "\n"
    "Prints FILE.rs with every #[vantor::main], #[vantor::test], #[vantor::main_rt],\n"
    "#[vantor::test_rt], vantor::select_priv_declare_output_enum!(...) and\n"
    "vantor::select_priv_clean_pattern!(...) replaced by its expansion. FILE.rs may be -\n"
    "for standard input. The runtime may go by another name than `vantor`: one given by\n"
    "`use vantor as NAME;` or `extern crate vantor as NAME;` anywhere in the file is followed,\n"
    "and --runtime names a dependency renamed in Cargo.toml.\n"
    "\n"
    "  --features SET  the runtime features the program is built with, which decide what\n"
    "                  #[vantor::main] and #[vantor::test] stand for (default: rt-multi-thread)\n"
    "  --runtime NAME  another name of the runtime crate, e.g. `my_rt` for a dependency\n"
    "                  `my-rt = { package = \"vantor\", ... }` (a `-` is read as `_`, as cargo\n"
    "                  does); may be given more than once\n"
    "  --format MODE   how the code is laid out: `rustfmt` pipes it through rustfmt (the\n"
    "                  program named by $RUSTFMT, else rustfmt from PATH; if it fails, the plain\n"
    "                  form is printed), `plain` uses the tool's own printer, `auto` (default)\n"
    "                  is `rustfmt` when rustfmt can be run and `plain` otherwise\n"
    "  --spans         after the code, list every output token with the line:column of its\n"
    "                  span (`call-site` for tokens at the attribute's call site)\n"
    "  --version       print the version and exit\n"
    "  -h, --help      print this help and exit\n";

// Auto and Rustfmt both try rustfmt first and fall back to the plain form; they differ only in
// whether a rustfmt that cannot be started is reported.
enum class Format { Auto, Rustfmt, Plain };

std::optional<Format> format_from_name(std::string_view name) {
  if (name == "auto") return Format::Auto;
  if (name == "rustfmt") return Format::Rustfmt;
  if (name == "plain") return Format::Plain;
  return std::nullopt;
}

// An empty `file` means that none has been given yet, so an empty argument counts as no file.
// `runtime` holds only the extra names; runtime_names() puts `vantor` in front of them.
struct Options {
  FeatureSet features = FeatureSet::RtMultiThread;
  Format format = Format::Auto;
  bool spans = false;
  vantor::Vec<vantor::Text> runtime;
  std::string file;
};

// A crate name as code spells it, from a dependency's name (`my-rt` is `my_rt`), or nothing
// when it is not an identifier.
std::optional<std::string> crate_name_from(std::string_view name) {
  std::string spelled(name);
  for (char& c : spelled) {
    // Dashes are replaced before the checks, so `my-rt` passes as `my_rt`, while a lone `-`
    // becomes `_` and is refused below.
    if (c == '-') c = '_';
  }
  const auto is_start = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  const auto is_rest = [&](char c) { return is_start(c) || (c >= '0' && c <= '9'); };
  if (spelled.empty() || !is_start(spelled[0]) || spelled == "_") return std::nullopt;
  for (char c : spelled) {
    if (!is_rest(c)) return std::nullopt;
  }
  return spelled;
}

// The value of `--NAME VALUE` or `--NAME=VALUE` at argv[i], moving `i` past it; nothing when
// argv[i] is not that option. `missing` is set when the value is absent.
std::optional<std::string_view> option_value(std::string_view name, int argc, char** argv, int& i,
                                             bool& missing) {
  std::string_view arg = argv[i];
  if (!arg.starts_with("--") || !arg.substr(2).starts_with(name)) return std::nullopt;
  // What follows the name decides the match: for `format`, `--format=plain` leaves `=plain` and
  // yields `plain`, `--format` leaves nothing and takes the next argument, and `--formatted`
  // leaves `ted` and is no match. `--format=` yields an empty value, which is not the same as a
  // missing one.
  std::string_view rest = arg.substr(2 + name.size());
  if (rest.starts_with("=")) return rest.substr(1);
  if (!rest.empty()) return std::nullopt;
  // The empty view returned here still counts as a match, so the caller tries no other option;
  // `missing` is what tells it apart from a real empty value.
  if (i + 1 == argc) {
    missing = true;
    return std::string_view();
  }
  // The next argument is taken whatever it looks like: `--format --spans` reads `--spans` as the
  // format, which is then refused as unknown.
  return std::string_view(argv[++i]);
}

// The options, or nothing after printing why they are wrong.
std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool missing = false;
    // At most one of the three is set, and a later one is tried only when the earlier ones did not
    // match. This matters because a match may move `i` onto the value: after `--features
    // --format=plain`, a second try would read that value as an option of its own.
    std::optional<std::string_view> features = option_value("features", argc, argv, i, missing);
    std::optional<std::string_view> format =
        features ? std::nullopt : option_value("format", argc, argv, i, missing);
    std::optional<std::string_view> runtime =
        features || format ? std::nullopt : option_value("runtime", argc, argv, i, missing);
    if (missing) {
      std::cerr << "vantor-expand: " << arg << " needs a value\n" << usage_text;
      return std::nullopt;
    }
    // This empty branch keeps a matched option from reaching the unknown-option test, which its
    // leading dash would satisfy.
    if (features || format || runtime) {
      // handled below
    } else if (arg == "-h" || arg == "--help") {
      std::cout << usage_text;
      // Exits while still reading arguments, so `--help --bogus` prints the help with status 0,
      // but `--bogus --help` fails on the first argument.
      std::exit(0);
    } else if (arg == "--version") {
      std::cout << "vantor-expand " VANTOR_VERSION "\n";
      std::exit(0);
    } else if (arg == "--spans") {
      options.spans = true;
    } else if (arg.starts_with("-") && arg != "-") {
      std::cerr << "vantor-expand: unknown option " << arg << "\n" << usage_text;
      return std::nullopt;
    } else if (options.file.empty()) {
      options.file = arg;
    } else {
      std::cerr << "vantor-expand: more than one file given\n" << usage_text;
      return std::nullopt;
    }
    // A repeated `--features` or `--format` replaces the earlier value, whereas each `--runtime`
    // adds a name.
    if (features) {
      std::optional<FeatureSet> set = vantor::expand_tool::feature_set_from_name(*features);
      if (!set) {
        std::cerr << "vantor-expand: unknown feature set `" << *features
                  << "` (expected rt-multi-thread, rt or none)\n";
        return std::nullopt;
      }
      options.features = *set;
    }
    if (format) {
      std::optional<Format> mode = format_from_name(*format);
      if (!mode) {
        std::cerr << "vantor-expand: unknown format `" << *format
                  << "` (expected auto, rustfmt or plain)\n";
        return std::nullopt;
      }
      options.format = *mode;
    }
    if (runtime) {
      std::optional<std::string> name = crate_name_from(*runtime);
      if (!name) {
        std::cerr << "vantor-expand: `" << *runtime << "` is not a crate name\n";
        return std::nullopt;
      }
      options.runtime.push_back(vantor::Text(*name));
    }
  }
  if (options.file.empty()) {
    std::cerr << usage_text;
    return std::nullopt;
  }
  return options;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty string rather than nothing: inserting no characters sets the
  // stream's fail bit, but str() does not look at it.
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void report(const std::string& file, const vantor::MacroError& error,
            const vantor::SourceMap& map) {
  std::cerr << file << ":" << vantor::expand_tool::describe_span(error.start(), map)
            << ": error: " << error.text() << "\n";
}

// The plain text laid out by rustfmt as `format` asks, or the plain text itself.
std::string lay_out(std::string plain, Format format) {
  if (format == Format::Plain) return plain;
  const char* named = std::getenv("RUSTFMT");
  // A RUSTFMT that is set but empty counts as unset.
  std::string program = named != nullptr && *named != '\0' ? named : "rustfmt";
  vantor::expand_tool::RustfmtRun run = vantor::expand_tool::run_rustfmt(program, plain);
  if (run.formatted) return std::move(*run.formatted);
  // `auto` falls back quietly when there is no rustfmt, and says so when rustfmt failed.
  if (format == Format::Rustfmt || run.found) {
    std::cerr << "vantor-expand: " << run.failure << "; printing the plain form\n";
  }
  return plain;
}

}  // namespace

// Exits with 2 for a bad command line and 1 when reading, lexing or expanding fails. Code goes to
// standard output only after the whole expansion has succeeded, so a failure leaves no partial
// output there.
int main(int argc, char** argv) {
  std::optional<Options> options = parse_options(argc, argv);
  if (!options) return 2;
  std::optional<std::string> source =
      options->file == "-"
          ? std::optional<std::string>(std::string(std::istreambuf_iterator<char>(std::cin), {}))
          : read_file(options->file);
  if (!source) {
    std::cerr << "vantor-expand: cannot read " << options->file << "\n";
    return 1;
  }
  // Lexing, both error reports and the span listing share this one map, so positions are looked up
  // in the map the source was lexed with.
  vantor::SourceMap map;
  vantor::Result<vantor::TokenStream> tokens = vantor::lex(*source, map);
  if (!tokens) {
    report(options->file, tokens.error(), map);
    return 1;
  }
  // Must come before the expansion, which matches paths against these names. With `--runtime
  // my-rt` and `use my_rt as r;` in the file, the list is `vantor`, `my_rt`, `r`. It is a named
  // local because the expansion keeps a reference to it while it runs.
  const vantor::Vec<vantor::Text> runtime =
      vantor::expand_tool::runtime_names(*tokens, options->runtime);
  vantor::Result<vantor::TokenStream> expanded =
      vantor::expand_tool::expand_uses(*tokens, options->features, runtime);
  if (!expanded) {
    report(options->file, expanded.error(), map);
    return 1;
  }
  std::string code = lay_out(vantor::format(*expanded), options->format);
  // Ends the last line so that the span heading starts on its own; empty output stays empty.
  if (!code.empty() && code.back() != '\n') code += '\n';
  std::cout << code;
  // The listing is made from the expanded tokens, not the laid-out text, so `--format` has no
  // effect on it.
  if (options->spans) {
    std::cout << "// Spans: each line is a span and the output tokens that carry it.\n"
              << vantor::expand_tool::list_spans(*expanded, map);
  }
  return 0;
}
