#include "expand.h"

#include <array>
#include <string>

#include "lib/macros.h"

namespace vantor::expand_tool {
namespace {

// A macro the tool recognises by its name after `vantor::`, and the table index it runs under
// each feature set. `main` and `test` stand for different macros as the features change; the
// `_rt` forms always mean themselves.
struct KnownMacro {
  std::string_view name;
  uint32_t with_multi_thread;
  uint32_t with_rt;
  uint32_t with_none;
};

constexpr std::array<KnownMacro, 4> known_attributes{{
    {"main", VANTOR_MACRO_MAIN, VANTOR_MACRO_MAIN_RT, VANTOR_MACRO_MAIN_FAIL},
    {"main_rt", VANTOR_MACRO_MAIN_RT, VANTOR_MACRO_MAIN_RT, VANTOR_MACRO_MAIN_RT},
    {"test", VANTOR_MACRO_TEST, VANTOR_MACRO_TEST_RT, VANTOR_MACRO_TEST_FAIL},
    {"test_rt", VANTOR_MACRO_TEST_RT, VANTOR_MACRO_TEST_RT, VANTOR_MACRO_TEST_RT},
}};

// The function-like macros of the selection macro, by name after `vantor::`, with their index.
struct KnownFunctionLike {
  std::string_view name;
  uint32_t index;
};

constexpr std::array<KnownFunctionLike, 2> known_function_like{{
    {"select_priv_declare_output_enum", VANTOR_MACRO_SELECT_PRIV_DECLARE_OUTPUT_ENUM},
    {"select_priv_clean_pattern", VANTOR_MACRO_SELECT_PRIV_CLEAN_PATTERN},
}};

// Groups nested deeper than this are refused rather than walked.
constexpr uint32_t max_nesting = 512;

uint32_t index_for(const KnownMacro& known, FeatureSet features) {
  switch (features) {
    case FeatureSet::RtMultiThread:
      return known.with_multi_thread;
    case FeatureSet::Rt:
      return known.with_rt;
    case FeatureSet::None:
      return known.with_none;
  }
  return known.with_none;
}

// One use found in a stream: the macro to run, its input, and where the use ends.
struct MacroUse {
  uint32_t index = 0;
  Span site;
  TokenStream args;
  TokenStream item;
  size_t end = 0;  // index of the first tree after the use
};

bool is_path_separator(const TokenStream& s, size_t i) {
  return i + 1 < s.size() && s[i].is_punct(':') && s[i].spacing() == Spacing::Joint &&
         s[i + 1].is_punct(':');
}

bool is_runtime_name(const TokenTree& tree, const Vec<Text>& runtime) {
  if (!tree.is_ident()) return false;
  for (const Text& name : runtime) {
    if (tree.text() == StrView(name)) return true;
  }
  return false;
}

// A rename of a crate at `i`: `use ::?FROM as TO;` or `extern crate FROM as TO;` (not `as _`).
struct Rename {
  StrView from;
  StrView to;
};

std::optional<Rename> match_rename(const TokenStream& s, size_t i) {
  if (s[i].is_ident("use")) {
    ++i;
    if (is_path_separator(s, i)) i += 2;
  } else if (s[i].is_ident("extern") && i + 1 < s.size() && s[i + 1].is_ident("crate")) {
    i += 2;
  } else {
    return std::nullopt;
  }
  if (i + 3 >= s.size() || !s[i].is_ident() || !s[i + 1].is_ident("as") || !s[i + 2].is_ident() ||
      s[i + 2].is_ident("_") || !s[i + 3].is_punct(';')) {
    return std::nullopt;
  }
  return Rename{s[i].text(), s[i + 2].text()};
}

void collect_renames(const TokenStream& s, Vec<Rename>& renames, uint32_t depth) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::optional<Rename> rename = match_rename(s, i)) renames.push_back(*rename);
    // Too deep a group is refused by the expansion's own walk.
    if (s[i].is_group() && depth < max_nesting) collect_renames(s[i].stream(), renames, depth + 1);
  }
}

// The contents of an attribute's brackets when they read `RUNTIME::NAME` or `::RUNTIME::NAME`,
// optionally followed by one delimited group: the known macro and the group, if any.
const KnownMacro* match_attribute_path(const TokenStream& inside, const Vec<Text>& runtime,
                                       const TokenTree** args) {
  size_t i = is_path_separator(inside, 0) ? 2 : 0;
  if (i >= inside.size() || !is_runtime_name(inside[i], runtime) ||
      !is_path_separator(inside, i + 1)) {
    return nullptr;
  }
  i += 3;
  if (i >= inside.size() || !inside[i].is_ident()) return nullptr;
  const KnownMacro* found = nullptr;
  for (const KnownMacro& known : known_attributes) {
    if (inside[i].text() == vantor::StrView(known.name)) found = &known;
  }
  if (found == nullptr) return nullptr;
  ++i;
  *args = nullptr;
  if (i < inside.size() && inside[i].is_group() && inside[i].delimiter() != Delimiter::None) {
    *args = &inside[i];
    ++i;
  }
  return i == inside.size() ? found : nullptr;
}

// The first index at or after `i` past the outer attributes (`#[...]`, doc comments included)
// and the visibility (`pub`, `pub(...)`) of an item.
size_t skip_attributes_and_visibility(const TokenStream& s, size_t i) {
  while (i + 1 < s.size() && s[i].is_punct('#') && s[i + 1].is_group(Delimiter::Bracket)) i += 2;
  if (i < s.size() && s[i].is_ident("pub")) {
    ++i;
    if (i < s.size() && s[i].is_group(Delimiter::Parenthesis)) ++i;
  }
  return i;
}

// Whether the item whose keywords start at `i` ends at its first top-level `;` whatever comes
// before it: `use` (whose paths may hold brace groups), `type`, `extern crate`, and `const` and
// `static` items, whose initialiser is an expression (where a block is a brace group and `<`
// compares). `const fn`, `const unsafe fn` and the like are functions.
bool ends_at_semicolon(const TokenStream& s, size_t i) {
  if (i >= s.size()) return false;
  if (s[i].is_ident("use") || s[i].is_ident("type") || s[i].is_ident("static")) return true;
  if (s[i].is_ident("extern")) return i + 1 < s.size() && s[i + 1].is_ident("crate");
  if (!s[i].is_ident("const") || i + 1 >= s.size()) return false;
  const TokenTree& next = s[i + 1];
  return !(next.is_ident("fn") || next.is_ident("unsafe") || next.is_ident("async") ||
           next.is_ident("extern"));
}

size_t first_semicolon_end(const TokenStream& s, size_t i) {
  for (; i < s.size(); ++i) {
    if (s[i].is_punct(';')) return i + 1;
  }
  return s.size();
}

// A macro call in item position, `path!(...);`, `path! { ... }` or `macro_rules! name { ... }`,
// starting at `i`: where it ends (after its group, and after the `;` that follows a group in
// parentheses or brackets), or 0 if it is not one.
size_t macro_call_end(const TokenStream& s, size_t i) {
  if (is_path_separator(s, i)) i += 2;
  while (i < s.size() && s[i].is_ident() && is_path_separator(s, i + 1)) i += 3;
  if (i + 1 >= s.size() || !s[i].is_ident() || !s[i + 1].is_punct('!')) return 0;
  i += 2;
  if (i < s.size() && s[i].is_ident()) ++i;  // the name of `macro_rules! name`
  if (i >= s.size() || !s[i].is_group()) return 0;
  if (s[i].is_group(Delimiter::Brace)) return i + 1;
  return i + 1 < s.size() && s[i + 1].is_punct(';') ? i + 2 : i + 1;
}

// Where the item whose keywords start at `i` ends when its body is a brace group or it ends at
// `;`: functions, structures, enumerations, unions, traits, `impl`, `mod` and `extern` blocks.
// Before the body come only the signature's types and bounds, in which a brace group or `;`
// outside generic arguments (`<...>`) is the end, and a brace group inside them is a const
// argument (`S<{ 3 }>`). Outside groups, `<` and `>` there are only the brackets of generic
// arguments, but for the `>` of `->`.
size_t body_end(const TokenStream& s, size_t i) {
  size_t angle_depth = 0;
  for (; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    if (t.is_punct('<')) {
      ++angle_depth;
    } else if (t.is_punct('>')) {
      const bool arrow = i > 0 && s[i - 1].is_punct('-') && s[i - 1].spacing() == Spacing::Joint;
      if (!arrow && angle_depth > 0) --angle_depth;
    } else if (angle_depth == 0 && (t.is_group(Delimiter::Brace) || t.is_punct(';'))) {
      return i + 1;
    }
  }
  return s.size();
}

// The item that an attribute at `begin` applies to, as the compiler hands it to the attribute
// (its other attributes included): the index of the first tree after it, or the end of the
// stream.
size_t item_end(const TokenStream& s, size_t begin) {
  const size_t i = skip_attributes_and_visibility(s, begin);
  if (ends_at_semicolon(s, i)) return first_semicolon_end(s, i);
  if (size_t end = macro_call_end(s, i)) return end;
  return body_end(s, i);
}

// An entry-point attribute `#[RUNTIME::...]` starting at `i`.
std::optional<MacroUse> match_attribute_use(const TokenStream& s, size_t i, FeatureSet features,
                                            const Vec<Text>& runtime) {
  if (!s[i].is_punct('#') || i + 1 >= s.size() || !s[i + 1].is_group(Delimiter::Bracket)) {
    return std::nullopt;
  }
  const TokenTree* args = nullptr;
  const KnownMacro* known = match_attribute_path(s[i + 1].stream(), runtime, &args);
  if (known == nullptr) return std::nullopt;
  MacroUse use;
  use.index = index_for(*known, features);
  use.site = s[i].span();
  if (args != nullptr) use.args = args->stream();
  use.end = item_end(s, i + 2);
  use.item.trees().assign(s.begin() + static_cast<std::ptrdiff_t>(i + 2),
                          s.begin() + static_cast<std::ptrdiff_t>(use.end));
  return use;
}

// A function-like macro `RUNTIME::NAME!(...)` or `::RUNTIME::NAME!(...)` starting at `i`, with
// any delimiter; its input is the group's contents. They mean the same under every feature set.
std::optional<MacroUse> match_function_like_use(const TokenStream& s, size_t i,
                                                const Vec<Text>& runtime) {
  const size_t start = i;
  if (is_path_separator(s, i)) i += 2;
  if (i >= s.size() || !is_runtime_name(s[i], runtime) || !is_path_separator(s, i + 1)) {
    return std::nullopt;
  }
  i += 3;
  if (i + 2 >= s.size() || !s[i].is_ident() || !s[i + 1].is_punct('!') || !s[i + 2].is_group() ||
      s[i + 2].delimiter() == Delimiter::None) {
    return std::nullopt;
  }
  for (const KnownFunctionLike& known : known_function_like) {
    if (!(s[i].text() == vantor::StrView(known.name))) continue;
    MacroUse use;
    use.index = known.index;
    use.site = s[start].span();
    use.item = s[i + 2].stream();
    use.end = i + 3;
    // The output enumeration is always items, and the `;` after an item-position call with
    // parentheses or brackets belongs to the call.
    if (known.index == 6 && s[i + 2].delimiter() != Delimiter::Brace && use.end < s.size() &&
        s[use.end].is_punct(';')) {
      ++use.end;
    }
    return use;
  }
  return std::nullopt;
}

// Where to look and what for: the feature set and the runtime's names.
struct Search {
  FeatureSet features;
  const Vec<Text>& runtime;
};

std::optional<MacroUse> match_use(const TokenStream& s, size_t i, const Search& search) {
  if (std::optional<MacroUse> use = match_attribute_use(s, i, search.features, search.runtime)) {
    return use;
  }
  return match_function_like_use(s, i, search.runtime);
}

Result<TokenStream> expand_at_depth(const TokenStream& stream, const Search& search,
                                    uint32_t depth);

Result<TokenStream> run_use(MacroUse use, const Search& search, uint32_t depth) {
  MacroOutput output = run_macro(use.index, std::move(use.args), std::move(use.item));
  if (output.panicked) {
    return MacroError::at(use.site, "the macro panicked: " + output.panic_message);
  }
  return expand_at_depth(output.tokens, search, depth + 1);
}

Result<TokenStream> expand_at_depth(const TokenStream& stream, const Search& search,
                                    uint32_t depth) {
  TokenStream out;
  size_t i = 0;
  while (i < stream.size()) {
    if (std::optional<MacroUse> use = match_use(stream, i, search)) {
      i = use->end;
      Result<TokenStream> expanded = run_use(std::move(*use), search, depth);
      if (!expanded) return expanded.take_error();
      out.append(std::move(*expanded));
      continue;
    }
    const TokenTree& tree = stream[i++];
    if (!tree.is_group()) {
      out.push(tree);
      continue;
    }
    if (depth >= max_nesting) return MacroError::at(tree.span(), "nesting too deep to expand");
    Result<TokenStream> inner = expand_at_depth(tree.stream(), search, depth + 1);
    if (!inner) return inner.take_error();
    out.push(TokenTree::group(tree.delimiter(), std::move(*inner), tree.span(), tree.span_open(),
                              tree.span_close()));
  }
  return out;
}

}  // namespace

std::optional<FeatureSet> feature_set_from_name(std::string_view name) {
  if (name == "rt-multi-thread") return FeatureSet::RtMultiThread;
  if (name == "rt") return FeatureSet::Rt;
  if (name == "none") return FeatureSet::None;
  return std::nullopt;
}

Vec<Text> runtime_names(const TokenStream& stream, const Vec<Text>& given) {
  Vec<Text> names;
  names.push_back("vantor");
  for (const Text& name : given) names.push_back(name);
  Vec<Rename> renames;
  collect_renames(stream, renames, 0);
  // A rename may come before the one that gives its old name: go round until nothing is added.
  for (bool added = true; added;) {
    added = false;
    for (const Rename& rename : renames) {
      bool known_from = false, known_to = false;
      for (const Text& name : names) {
        known_from = known_from || rename.from == StrView(name);
        known_to = known_to || rename.to == StrView(name);
      }
      if (known_from && !known_to) {
        names.push_back(rename.to);
        added = true;
      }
    }
  }
  return names;
}

Result<TokenStream> expand_uses(const TokenStream& stream, FeatureSet features,
                                const Vec<Text>& runtime) {
  return expand_at_depth(stream, Search{features, runtime}, 0);
}

}  // namespace vantor::expand_tool
