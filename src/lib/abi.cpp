// The C ABI entry point: decode, run, encode, and make sure nothing unwinds out.
#include "lib/abi.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "tokens/text.h"
#include "tokens/vec.h"
#include "lib/macros.h"
#include "lib/wire.h"

namespace vantor::abi_detail {

// Debugging entries outside the table, used by the round-trip test crate.
inline constexpr uint32_t rebuild_index = 100;  // open every group, rebuild every tree by value
inline constexpr uint32_t keep_index = 101;     // hand the input back as received
// Faults forced on purpose, so that tests reach every path of the boundary.
inline constexpr uint32_t throw_bad_alloc_index = 102;
inline constexpr uint32_t throw_internal_error_index = 103;
inline constexpr uint32_t throw_std_exception_index = 104;
inline constexpr uint32_t throw_other_index = 105;

class HostGroups final : public GroupSource {
 public:
  HostGroups(const vantor_host* host, size_t bytes_received)
      : host_(host), received_(bytes_received) {}
  ~HostGroups() {
    for (const Text& t : texts_) ::operator delete(t.chars);
  }
  HostGroups(const HostGroups&) = delete;
  HostGroups& operator=(const HostGroups&) = delete;
  TokenStream open(uint32_t handle) const override {
    if (host_ == nullptr || host_->open_group == nullptr)
      throw InternalError{"no host to open group " + to_text(handle)};
    vantor_bytes answer = gives_text() ? host_->open_group_bare(host_->ctx, handle)
                                       : host_->open_group(host_->ctx, handle);
    if (answer.data == nullptr)
      throw InternalError{"the host could not open group " + to_text(handle)};
    received_ += answer.len;
    return wire::decode_stream(answer.data, answer.len, this);
  }
  bool gives_text() const override {
    return host_ != nullptr && host_->open_group_bare != nullptr && host_->tree_text != nullptr;
  }
  // Each text is asked for once; the copies live as long as this source, which outlives every
  // tree of the call.
  StrView text(uint32_t handle) const override {
    if (handle < text_of_.size() && text_of_[handle] != 0) {
      const Text& t = texts_[text_of_[handle] - 1];
      return {t.chars, t.size};
    }
    if (!gives_text()) return GroupSource::text(handle);
    // Every tree the host sent took at least five bytes, so a handle past the bytes received
    // names nothing: refused before the table grows to it.
    if (handle >= received_)
      throw InternalError{"the host named unknown token " + to_text(handle)};
    vantor_bytes answer = host_->tree_text(host_->ctx, handle);
    StrView text(reinterpret_cast<const char*>(answer.data), answer.len);
    if (answer.data == nullptr || !wire::is_token_text(text))
      throw InternalError{"the host gave no text for token " + to_text(handle)};
    if (handle >= text_of_.size()) text_of_.resize(size_t(handle) + 1);  // zero: no text yet
    texts_.push_back({nullptr, 0});  // in the table first, so the copy cannot leak
    Text& copy = texts_.back();
    copy.chars = static_cast<char*>(::operator new(text.size()));
    copy.size = text.size();
    std::memcpy(copy.chars, text.data(), text.size());
    text_of_[handle] = static_cast<uint32_t>(texts_.size());
    return {copy.chars, copy.size};
  }

 private:
  const vantor_host* host_;
  mutable size_t received_;  // bytes of every stream the host has sent
  // Each text is a copy of its own, so a view of it stays valid as the table grows.
  struct Text {
    char* chars;
    size_t size;
  };
  mutable Vec<Text> texts_;
  mutable Vec<uint32_t> text_of_;  // handle -> index in `texts_` + 1, or 0
};

TokenStream rebuild_stream(const TokenStream& in, uint32_t depth);

TokenTree rebuild_tree(const TokenTree& t, uint32_t depth) {
  if (!t.is_group()) {
    TokenTree copy = t;
    copy.set_origin(no_origin);
    return copy;
  }
  return TokenTree::group(t.delimiter(), rebuild_stream(t.stream(), depth + 1), t.span(),
                          t.span_open(), t.span_close());
}

TokenStream rebuild_stream(const TokenStream& in, uint32_t depth) {
  if (depth > wire::max_inline_depth) throw InternalError{"groups nested too deeply to rebuild"};
  TokenStream out;
  out.reserve(in.size());
  for (const TokenTree& t : in) out.push(rebuild_tree(t, depth));
  return out;
}

// A standard exception that is not `bad_alloc`, as a fault of the core might raise.
struct ForcedFault : std::exception {
  const char* what() const noexcept override { return "forced by a test"; }
};

MacroOutput run_index(uint32_t index, TokenStream args, TokenStream item) {
  switch (index) {
    case throw_bad_alloc_index:
      throw std::bad_alloc();
    case throw_internal_error_index:
      throw InternalError{"forced by a test"};
    case throw_std_exception_index:
      throw ForcedFault{};
    case throw_other_index:
      throw 42;
    default:
      break;
  }
  if (index == keep_index || index == rebuild_index) {
    args.append(std::move(item));
    if (index == keep_index) return MacroOutput::expansion(std::move(args));
    return MacroOutput::expansion(rebuild_stream(args, 0));
  }
  return run_macro(index, std::move(args), std::move(item));
}

// A malloc'd copy of `bytes` (freed by vantor_free); null data for an empty result.
vantor_output make_output(uint32_t status, const void* bytes, size_t len) {
  vantor_output out{status, nullptr, len};
  if (len == 0) return out;
  out.data = static_cast<uint8_t*>(std::malloc(len));
  if (out.data == nullptr) throw std::bad_alloc();
  std::memcpy(out.data, bytes, len);
  return out;
}

vantor_output panic_output(const char* message) {
  // Never throws: if even the message cannot be allocated, the host gets a panic with no text.
  size_t len = std::strlen(message);
  vantor_output out{VANTOR_STATUS_PANIC, static_cast<uint8_t*>(std::malloc(len ? len : 1)), len};
  if (out.data == nullptr) {
    out.len = 0;
    return out;
  }
  std::memcpy(out.data, message, len);
  return out;
}

vantor_output call_unguarded(uint32_t index, vantor_bytes args, vantor_bytes item,
                             const vantor_host* host) {
  HostGroups groups(host, args.len + item.len);
  TokenStream arg_stream = wire::decode_stream(args.data, args.len, &groups);
  TokenStream item_stream = wire::decode_stream(item.data, item.len, &groups);
  MacroOutput result = run_index(index, std::move(arg_stream), std::move(item_stream));
  if (result.panicked)
    return make_output(VANTOR_STATUS_PANIC, result.panic_message.data(),
                       result.panic_message.size());
  // The buffer handed to the host is written in place, at its exact size.
  vantor_output out{VANTOR_STATUS_TOKENS, nullptr, wire::encoded_size(result.tokens)};
  out.data = static_cast<uint8_t*>(std::malloc(out.len));
  if (out.data == nullptr) throw std::bad_alloc();
  wire::encode_into(result.tokens, out.data);
  return out;
}

}  // namespace vantor::abi_detail

extern "C" vantor_output vantor_call(uint32_t index, vantor_bytes args, vantor_bytes item,
                                     const vantor_host* host) {
  using namespace vantor::abi_detail;
  try {
    return call_unguarded(index, args, item, host);
  } catch (const vantor::InternalError& e) {
    try {
      return panic_output(("vantor-macros internal error: " + e.message).c_str());
    } catch (...) {
      return panic_output("vantor-macros internal error: out of memory");
    }
  } catch (const std::bad_alloc&) {
    return panic_output("vantor-macros internal error: out of memory");
  } catch (const std::exception& e) {
    try {
      return panic_output(
          (vantor::Text("vantor-macros internal error: unexpected exception: ") + e.what()).c_str());
    } catch (...) {
      return panic_output("vantor-macros internal error: out of memory");
    }
  } catch (...) {
    return panic_output("vantor-macros internal error: unexpected exception of unknown type");
  }
}

extern "C" void vantor_free(vantor_output output) { std::free(output.data); }
