// The C ABI entry point: decode, run, encode. The core raises no exceptions: a fault of the
// core or of the host (a malformed buffer, a group or text the host cannot give, an output too
// deep to encode) is kept as a message while the call runs on with empty contents, and the
// call then answers with that message as an internal-error panic.
#include "lib/abi.h"

#include <cstdlib>
#include <cstring>

#include "adt/text.h"
#include "adt/vec.h"
#include "lib/macros.h"
#include "lib/wire.h"

namespace vantor::abi_detail {

class HostGroups final : public GroupSource {
 public:
  HostGroups(const vantor_host* host, size_t bytes_received)
      : host_(host), received_(bytes_received) {}
  ~HostGroups() {
    for (const TextCopy& t : texts_) std::free(t.chars);
  }
  HostGroups(const HostGroups&) = delete;
  HostGroups& operator=(const HostGroups&) = delete;
  TokenStream open(uint32_t handle) const override {
    if (!fault.empty()) return {};
    if (host_ == nullptr || host_->open_group == nullptr) {
      set_fault("no host to open group ", handle);
      return {};
    }
    vantor_bytes answer = gives_text() ? host_->open_group_bare(host_->ctx, handle)
                                       : host_->open_group(host_->ctx, handle);
    if (answer.data == nullptr) {
      set_fault("the host could not open group ", handle);
      return {};
    }
    received_ += answer.len;
    return wire::decode_stream(answer.data, answer.len, this, fault);
  }
  bool gives_text() const override {
    return host_ != nullptr && host_->open_group_bare != nullptr && host_->tree_text != nullptr;
  }
  // Each text is asked for once; the copies live as long as this source, which outlives every
  // tree of the call.
  StrView text(uint32_t handle) const override {
    if (handle < text_of_.size() && text_of_[handle] != 0) {
      const TextCopy& t = texts_[text_of_[handle] - 1];
      return {t.chars, t.size};
    }
    // A text that cannot be had reads as `_`: the rest of the call, whose answer the fault
    // replaces, then sees a text of the kind every received token has (never empty).
    if (!gives_text() || !fault.empty()) return "_";
    // Every tree the host sent took at least five bytes, so a handle past the bytes received
    // names nothing: refused before the table grows to it.
    if (handle >= received_) {
      set_fault("the host named unknown token ", handle);
      return "_";
    }
    vantor_bytes answer = host_->tree_text(host_->ctx, handle);
    StrView text(reinterpret_cast<const char*>(answer.data), answer.len);
    if (answer.data == nullptr || !wire::is_token_text(text)) {
      set_fault("the host gave no text for token ", handle);
      return "_";
    }
    if (handle >= text_of_.size()) text_of_.resize(size_t(handle) + 1);  // zero: no text yet
    texts_.push_back({nullptr, 0});  // in the table first, so the copy cannot leak
    TextCopy& copy = texts_.back();
    copy.chars = static_cast<char*>(vec_detail::allocate(text.size()));
    copy.size = text.size();
    std::memcpy(copy.chars, text.data(), text.size());
    text_of_[handle] = static_cast<uint32_t>(texts_.size());
    return {copy.chars, copy.size};
  }

  // The first fault of the host or of a buffer it sent; empty while there is none. Once set,
  // groups open empty and texts read `_`, so the call ends quickly and reports it.
  mutable Text fault;

 private:
  // `what` and the handle, as the fault (see below).
  void set_fault(const char* what, uint32_t handle) const;

  const vantor_host* host_;
  mutable size_t received_;  // bytes of every stream the host has sent
  // Each text is a copy of its own, so a view of it stays valid as the table grows.
  struct TextCopy {
    char* chars;
    size_t size;
  };
  mutable Vec<TextCopy> texts_;
  mutable Vec<uint32_t> text_of_;  // handle -> index in `texts_` + 1, or 0
};

// Faults of the host are faults of the bridge, never met in a working build.
void HostGroups::set_fault(const char* what, uint32_t handle) const {
  fault = what + to_text(handle);
}

#if defined(VANTOR_TEST_HOOKS)
// Test hooks: entries outside the macro table (`VANTOR_HOOK_*`), compiled only into the test
// builds (CMake's and the round-trip test crate's), never into the plug-in.

TokenStream rebuild_stream(const TokenStream& in, uint32_t depth, Text& fault);

TokenTree rebuild_tree(const TokenTree& t, uint32_t depth, Text& fault) {
  if (!t.is_group()) {
    TokenTree copy = t;
    copy.set_origin(no_origin);
    return copy;
  }
  return TokenTree::group(t.delimiter(), rebuild_stream(t.stream(), depth + 1, fault), t.span(),
                          t.span_open(), t.span_close());
}

TokenStream rebuild_stream(const TokenStream& in, uint32_t depth, Text& fault) {
  if (depth > wire::max_inline_depth) fault = "groups nested too deeply to rebuild";
  TokenStream out;
  if (!fault.empty()) return out;
  out.reserve(in.size());
  for (const TokenTree& t : in) out.push(rebuild_tree(t, depth, fault));
  return out;
}

// The wire format's tags and sizes and the macro table as this core was built with them: for
// each record kind its name, tag and size, then each other constant and each macro's index by
// name, as identifiers and integer literals. The bridge's test compares them with its own.
TokenStream describe_wire() {
  struct Record {
    const char* name;
    uint32_t tag;
    uint32_t size;
  };
  constexpr Record records[] = {
      {"group", VANTOR_TAG_GROUP, VANTOR_GROUP_SIZE},
      {"ident", VANTOR_TAG_IDENT, VANTOR_TEXT_TOKEN_SIZE},
      {"punct", VANTOR_TAG_PUNCT, VANTOR_PUNCT_SIZE},
      {"literal", VANTOR_TAG_LITERAL, VANTOR_TEXT_TOKEN_SIZE},
      {"original", VANTOR_TAG_ORIGINAL, VANTOR_ORIGINAL_SIZE},
      {"bare_ident", VANTOR_TAG_BARE_IDENT, VANTOR_BARE_SIZE},
      {"bare_literal", VANTOR_TAG_BARE_LITERAL, VANTOR_BARE_SIZE},
      {"opened_group", VANTOR_TAG_OPENED_GROUP, VANTOR_GROUP_SIZE},
      {"shared_original", VANTOR_TAG_SHARED_ORIGINAL, VANTOR_ORIGINAL_SIZE},
  };
  struct Entry {
    const char* name;
    uint32_t value;
  };
  constexpr Entry entries[] = {
      {"count_size", VANTOR_COUNT_SIZE},
      {"no_handle", VANTOR_NO_HANDLE},
      {"main", VANTOR_MACRO_MAIN},
      {"main_rt", VANTOR_MACRO_MAIN_RT},
      {"test", VANTOR_MACRO_TEST},
      {"test_rt", VANTOR_MACRO_TEST_RT},
      {"main_fail", VANTOR_MACRO_MAIN_FAIL},
      {"test_fail", VANTOR_MACRO_TEST_FAIL},
      {"select_priv_declare_output_enum", VANTOR_MACRO_SELECT_PRIV_DECLARE_OUTPUT_ENUM},
      {"select_priv_clean_pattern", VANTOR_MACRO_SELECT_PRIV_CLEAN_PATTERN},
      {"hook_rebuild", VANTOR_HOOK_REBUILD},
      {"hook_keep", VANTOR_HOOK_KEEP},
      {"hook_describe", VANTOR_HOOK_DESCRIBE},
      {"hook_internal_error", VANTOR_HOOK_INTERNAL_ERROR},
      {"hook_twice", VANTOR_HOOK_TWICE},
  };
  TokenStream out;
  const auto number = [](uint32_t v) { return TokenTree::literal(to_text(v), call_site); };
  for (const Record& r : records) {
    out.push(TokenTree::ident(r.name, call_site));
    out.push(number(r.tag));
    out.push(number(r.size));
  }
  for (const Entry& e : entries) {
    out.push(TokenTree::ident(e.name, call_site));
    out.push(number(e.value));
  }
  return out;
}
#endif

MacroOutput run_index(uint32_t index, TokenStream& args, TokenStream& item) {
#if defined(VANTOR_TEST_HOOKS)
  switch (index) {
    case VANTOR_HOOK_INTERNAL_ERROR:
      return MacroOutput::internal_error("forced by a test");
    case VANTOR_HOOK_DESCRIBE:
      return MacroOutput::expansion(describe_wire());
    case VANTOR_HOOK_KEEP:
      args.append(vantor::move(item));
      return MacroOutput::expansion(vantor::move(args));
    case VANTOR_HOOK_TWICE: {
      if (item.empty()) return MacroOutput::internal_error("a tree expected");
      const TokenTree& last = item[item.size() - 1];
      TokenStream pair;
      pair.push(last);
      pair.push(TokenTree::punct(',', Spacing::Alone, call_site));
      pair.push(last);
      TokenStream out;
      out.push(TokenTree::group(Delimiter::Bracket, vantor::move(pair), call_site));
      return MacroOutput::expansion(vantor::move(out));
    }
    case VANTOR_HOOK_REBUILD: {
      args.append(vantor::move(item));
      Text fault;
      TokenStream rebuilt = rebuild_stream(args, 0, fault);
      if (!fault.empty()) return MacroOutput::internal_error(fault);
      return MacroOutput::expansion(vantor::move(rebuilt));
    }
    default:
      break;
  }
#endif
  return run_macro(index, args, item);
}

// A malloc'd copy of `bytes` (freed by vantor_free); null data for an empty result.
vantor_output make_output(uint32_t status, const void* bytes, size_t len) {
  vantor_output out{status, nullptr, len};
  if (len == 0) return out;
  out.data = static_cast<uint8_t*>(vec_detail::allocate(len));
  std::memcpy(out.data, bytes, len);
  return out;
}

vantor_output panic_output(const Text& message) {
  return make_output(VANTOR_STATUS_PANIC, message.data(), message.size());
}

vantor_output internal_error_output(const Text& fault) {
  return panic_output(MacroOutput::internal_error(fault).panic_message);
}

vantor_output call(uint32_t index, vantor_bytes args, vantor_bytes item, const vantor_host* host) {
  HostGroups groups(host, args.len + item.len);
  TokenStream arg_stream = wire::decode_stream(args.data, args.len, &groups, groups.fault);
  TokenStream item_stream = wire::decode_stream(item.data, item.len, &groups, groups.fault);
  if (!groups.fault.empty()) return internal_error_output(groups.fault);
  MacroOutput result = run_index(index, arg_stream, item_stream);
  Text fault;
  Vec<uint8_t> uses;
  // Sizing the answer reads every text it sends, so the host's texts are all asked for here.
  const size_t size = result.panicked ? 0 : wire::encoded_size(result.tokens, uses, fault);
  // A fault met on the way (a group or text the host could not give) outweighs the answer,
  // which was made from empty contents.
  if (!groups.fault.empty()) return internal_error_output(groups.fault);
  if (result.panicked) return panic_output(result.panic_message);
  if (!fault.empty()) return internal_error_output(fault);
  // The buffer handed to the host is written in place, at its exact size.
  vantor_output out{VANTOR_STATUS_TOKENS, static_cast<uint8_t*>(vec_detail::allocate(size)), size};
  wire::encode_into(result.tokens, uses, out.data);
  return out;
}

}  // namespace vantor::abi_detail

extern "C" vantor_output vantor_call(uint32_t index, vantor_bytes args, vantor_bytes item,
                                     const vantor_host* host) {
  return vantor::abi_detail::call(index, args, item, host);
}

extern "C" void vantor_free(vantor_output output) { std::free(output.data); }
