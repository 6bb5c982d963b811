// Finding the uses of the plug-in's macros in a source file and replacing each by its expansion.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "diagnostics/error.h"
#include "tokens/tokens.h"

namespace vantor::expand_tool {

// Which runtime features the program is built with: they decide which macros `#[vantor::main]`
// and `#[vantor::test]` stand for.
enum class FeatureSet { RtMultiThread, Rt, None };

std::optional<FeatureSet> feature_set_from_name(std::string_view name);

// The names the runtime goes by in `stream`: `vantor`, each of `given` (a dependency renamed in
// Cargo.toml), and the new name of every `use NAME as NEW;` and `extern crate NAME as NEW;`
// found anywhere in the file whose NAME is one of these (a rename of a rename too).
Vec<Text> runtime_names(const TokenStream& stream, const Vec<Text>& given);

// `stream` with every use of an entry-point attribute or of a selection helper
// (`vantor::select_priv_declare_output_enum!(...)`, `vantor::select_priv_clean_pattern!(...)`),
// at any depth, replaced by the macro's output, where the path's first segment is any of
// `runtime`'s names; the output is searched again, so uses inside an expanded body are expanded
// too. A macro that panics, or nesting too deep to walk, is an error at the offending tokens.
Result<TokenStream> expand_uses(const TokenStream& stream, FeatureSet features,
                                const Vec<Text>& runtime);

}  // namespace vantor::expand_tool
