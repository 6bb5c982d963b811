// vantor-expand: prints a Rust source file with every use of the entry-point attributes
// replaced by what the attribute generates.
//
//   vantor-expand [--features rt-multi-thread|rt|none] [--spans] FILE.rs
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "expand.h"
#include "span_listing.h"
#include "diagnostics/lex.h"
#include "tokens/printer.h"

namespace {

using vantor::expand_tool::FeatureSet;

constexpr std::string_view usage_text =
    "usage: vantor-expand [--features rt-multi-thread|rt|none] [--spans] FILE.rs\n"
    "\n"
    "Prints FILE.rs with every #[vantor::main], #[vantor::test], #[vantor::main_rt],\n"
    "#[vantor::test_rt], vantor::select_priv_declare_output_enum!(...) and\n"
    "vantor::select_priv_clean_pattern!(...) replaced by its expansion. FILE.rs may be -\n"
    "for standard input.\n"
    "\n"
    "  --features SET  the runtime features the program is built with, which decide what\n"
    "                  #[vantor::main] and #[vantor::test] stand for (default: rt-multi-thread)\n"
    "  --spans         after the code, list every output token with the line:column of its\n"
    "                  span (`call-site` for tokens at the attribute's call site)\n";

struct Options {
  FeatureSet features = FeatureSet::RtMultiThread;
  bool spans = false;
  std::string file;
};

// The options, or nothing after printing why they are wrong.
std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::optional<std::string_view> features;
    if (arg == "-h" || arg == "--help") {
      std::cout << usage_text;
      std::exit(0);
    } else if (arg == "--spans") {
      options.spans = true;
    } else if (arg == "--features") {
      if (i + 1 == argc) {
        std::cerr << "vantor-expand: --features needs a value\n" << usage_text;
        return std::nullopt;
      }
      features = argv[++i];
    } else if (arg.starts_with("--features=")) {
      features = arg.substr(std::string_view("--features=").size());
    } else if (arg.starts_with("-") && arg != "-") {
      std::cerr << "vantor-expand: unknown option " << arg << "\n" << usage_text;
      return std::nullopt;
    } else if (options.file.empty()) {
      options.file = arg;
    } else {
      std::cerr << "vantor-expand: more than one file given\n" << usage_text;
      return std::nullopt;
    }
    if (features) {
      std::optional<FeatureSet> set = vantor::expand_tool::feature_set_from_name(*features);
      if (!set) {
        std::cerr << "vantor-expand: unknown feature set `" << *features
                  << "` (expected rt-multi-thread, rt or none)\n";
        return std::nullopt;
      }
      options.features = *set;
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
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void report(const std::string& file, const vantor::MacroError& error,
            const vantor::SourceMap& map) {
  std::cerr << file << ":" << vantor::expand_tool::describe_span(error.start(), map)
            << ": error: " << error.text() << "\n";
}

}  // namespace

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
  vantor::SourceMap map;
  vantor::Result<vantor::TokenStream> tokens = vantor::lex(*source, map);
  if (!tokens) {
    report(options->file, tokens.error(), map);
    return 1;
  }
  vantor::Result<vantor::TokenStream> expanded =
      vantor::expand_tool::expand_uses(*tokens, options->features);
  if (!expanded) {
    report(options->file, expanded.error(), map);
    return 1;
  }
  std::string code = vantor::format(*expanded);
  if (!code.empty() && code.back() != '\n') code += '\n';
  std::cout << code;
  if (options->spans) {
    std::cout << "// Spans: each line is a span and the output tokens that carry it.\n"
              << vantor::expand_tool::list_spans(*expanded, map);
  }
  return 0;
}
