#include "entry/front_ends.h"

#include "adt/text.h"
#include "entry/args.h"
#include "entry/config.h"
#include "entry/expand.h"
#include "entry/item_fn.h"

namespace vantor::entry {
namespace front_ends_detail {

// The argument list read into `config`, with the checks of `build_config`.
Status read_arguments(const ItemFn& input, const TokenStream& args, bool is_test,
                      bool rt_multi_thread, FinalConfig& config) {
  auto list = syntax::parse_meta_list(args);
  if (!list) return list.take_error();
  return build_config(input, *list, is_test, rt_multi_thread, config);
}

// The expansion under `config` when `checks` passed; else the fallback expansion followed by
// the error. The item is taken over by reference: it is the largest value of the call.
TokenStream expand(ItemFn&& input, bool is_test, const FinalConfig& config, Status&& checks) {
  if (checks) return parse_knobs(vantor::move(input), is_test, config);
  return token_stream_with_error(parse_knobs(vantor::move(input), is_test, FALLBACK_CONFIG),
                                 checks.take_error());
}

// What the front end refuses before the arguments are read: a `main` that takes parameters, a
// second test attribute on a test (the outer attributes, then the inner ones).
Status refusal(const ItemFn& input, bool is_test) {
  if (!is_test) {
    if (input.signature.ident.is_ident("main") && !input.signature.params_empty()) {
      return MacroError::spanning(input.signature.ident,
                                  "the main function cannot accept arguments");
    }
    return {};
  }
  const Vec<syntax::Attribute>* lists[] = {&input.outer_attributes, &input.inner_attributes};
  for (const Vec<syntax::Attribute>* list : lists) {
    for (const syntax::Attribute& attr : *list) {
      if (!is_test_attribute(attr)) continue;
      return MacroError::spanning(attr,
                                  "second test attribute is supplied, consider removing or "
                                  "changing the order of your test attributes");
    }
  }
  return {};
}

// Both front ends' steps; `is_test` picks `test` over `main`: the attribute the messages name,
// the default flavor, a test's own checks and its added `#[test]`.
TokenStream front_end(const TokenStream& args, const TokenStream& item, bool is_test,
                      bool rt_multi_thread) {
  auto parsed = syntax::parse_all(item, ItemFn::parse);
  if (!parsed) return token_stream_with_error(TokenStream(item), parsed.take_error());
  ItemFn& input = *parsed;
  FinalConfig config;
  Status checks = refusal(input, is_test);
  if (checks) checks = read_arguments(input, args, is_test, rt_multi_thread, config);
  return expand(vantor::move(input), is_test, config, vantor::move(checks));
}

}  // namespace front_ends_detail

TokenStream main(const TokenStream& args, const TokenStream& item, bool rt_multi_thread) {
  return front_ends_detail::front_end(args, item, false, rt_multi_thread);
}

TokenStream test(const TokenStream& args, const TokenStream& item, bool rt_multi_thread) {
  return front_ends_detail::front_end(args, item, true, rt_multi_thread);
}

bool is_test_attribute(const syntax::Attribute& attribute) {
  // A lone identifier is a one-segment path, and a parsed `name = literal` is never a path:
  // the two forms of nearly every attribute are told apart without reading the meta item.
  const TokenStream& contents = attribute.brackets.stream();
  if (contents.size() == 1 && contents[0].is_ident()) return contents[0].is_ident("test");
  if (contents.size() == 3 && contents[1].is_punct('=') && contents[2].is_literal()) return false;
  if (attribute.simple_name() != nullptr) return false;
  auto meta = attribute.meta();
  if (!meta || meta->kind != syntax::MetaKind::Path) return false;
  const syntax::Path& path = meta->path;
  if (path.leading_colon.empty() && path.segments.size() == 1) {
    return path.segments[0].ident.is_ident("test");
  }
  if (path.segments.size() != 4) return false;
  const TokenTree& root = path.segments[0].ident;
  return (root.is_ident("core") || root.is_ident("std")) &&
         path.segments[1].ident.is_ident("prelude") && path.segments[3].ident.is_ident("test");
}

}  // namespace vantor::entry
