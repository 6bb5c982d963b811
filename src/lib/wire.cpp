#include "lib/wire.h"

#include <cstring>

#include "adt/text.h"
#include "adt/utf8.h"

namespace vantor::wire {

namespace wire_detail {

// Words travel little-endian. A record's words are copied with fixed-size `memcpy`s (plain
// loads and stores even unoptimised) and, on a big-endian host only, their bytes swapped.
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && \
    __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline constexpr bool big_endian_host = true;
#else
inline constexpr bool big_endian_host = false;
#endif

inline void swap_bytes(uint32_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = words[i];
    words[i] = v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
  }
}

// A buffer being read. Each record's length is checked once, then its bytes are read in place;
// the first fault found is kept and ends the reading.
struct Reader {
  const uint8_t* data;
  size_t len;
  size_t pos = 0;
  const char* fault = nullptr;
  size_t fault_at = 0;

  void fail(const char* what, size_t at) {
    if (fault == nullptr) {
      fault = what;
      fault_at = at;
    }
    pos = len;
  }
};

// A record cut short in its words from `words_at` on: the fault names the first word missing.
void fail_cut(Reader& r, size_t words_at) {
  r.fail("unexpected end of buffer", words_at + (r.len - words_at) / 4 * 4);
}

// A count can never exceed the bytes left (every tree takes at least five), so a hostile count
// is refused before anything is made for it.
uint32_t read_count(Reader& r) {
  if (r.len - r.pos < VANTOR_COUNT_SIZE) {
    r.fail("unexpected end of buffer", r.pos);
    return 0;
  }
  uint32_t count;
  std::memcpy(&count, r.data + r.pos, 4);
  if constexpr (big_endian_host) swap_bytes(&count, 1);
  r.pos += VANTOR_COUNT_SIZE;
  if (count > (r.len - r.pos) / VANTOR_ORIGINAL_SIZE) {
    r.fail("tree count larger than the buffer", r.pos - VANTOR_COUNT_SIZE);
    return 0;
  }
  return count;
}

// The trees of one stream that are still to be filled while its records are read.
struct Slots {
  TokenTree* next;
  TokenTree* end;
};

// Counts one more use of the received tree `handle`, up to 2. The table grows by doubling, as
// an answer names the item's trees mostly in the order of their handles.
VANTOR_INLINE void count_use(Vec<uint8_t>& uses, uint32_t handle) {
  if (handle >= max_counted_handle) return;
  if (handle >= uses.size()) uses.resize(handle < 2 * uses.size() ? 2 * uses.size() : handle + 1);
  uint8_t& count = uses.data()[handle];
  if (count < 2) ++count;
}

// A malformed buffer is a fault of the bridge, never met in a working build.
Text malformed_buffer(const char* what, size_t at) {
  return Text("malformed token buffer: ") + what + " at byte " + to_text(at);
}

}  // namespace wire_detail

using wire_detail::big_endian_host;
using wire_detail::Reader;
using wire_detail::Slots;
using wire_detail::swap_bytes;

// The codec proper. A stream's trees are made in place, as many as its count says, and each
// record then fills its tree's fields; an inline group's contents are filled the same way, with
// the levels around them kept on a list rather than the stack.
struct TreeCodec {
  static void decode(Reader& r, const GroupSource* source, TokenStream& top);
  static void read_text_token(Reader& r, TokenTree& t);
  static void read_punct(Reader& r, TokenTree& t);
  static void read_bare(Reader& r, const GroupSource* source, TokenTree& t);
  static GroupContents* start_group(TokenTree& t, uint8_t delimiter, const uint32_t* spans);

  static size_t stream_size(const TokenStream& stream, uint32_t depth, Vec<uint8_t>& uses,
                            const char*& fault);
  static uint8_t* write_stream(const TokenStream& stream, const Vec<uint8_t>& uses, uint8_t* out);
};

// IDENT or LITERAL: span, handle, length, then the text.
void TreeCodec::read_text_token(Reader& r, TokenTree& t) {
  const size_t at = r.pos;
  const uint8_t* p = r.data + at;
  if (r.len - at < VANTOR_TEXT_TOKEN_SIZE) return wire_detail::fail_cut(r, at + 1);
  uint32_t w[3];
  std::memcpy(w, p + 1, 8);
  std::memcpy(w + 2, p + 9, 4);
  if constexpr (big_endian_host) swap_bytes(w, 3);
  const uint32_t size = w[2];
  const size_t text_at = at + VANTOR_TEXT_TOKEN_SIZE;
  const uint8_t* text = r.data + text_at;
  if (r.len - text_at < size) return r.fail("unexpected end of buffer", text_at);
  if (!is_valid_utf8(text, size)) return r.fail("invalid UTF-8 text", text_at);
  const bool ident = p[0] == VANTOR_TAG_IDENT;
  if (size == 0) return r.fail(ident ? "empty identifier" : "empty literal", at);
  t.kind_ = ident ? TreeKind::Ident : TreeKind::Literal;
  t.span_.handle = w[0];
  t.origin_ = w[1];
  t.set_text(StrView(reinterpret_cast<const char*>(text), size));
  r.pos = text_at + size;
}

// PUNCT: the character, the spacing, span and handle.
void TreeCodec::read_punct(Reader& r, TokenTree& t) {
  const size_t at = r.pos;
  const uint8_t* p = r.data + at;
  const size_t left = r.len - at;
  if (left < 2) return r.fail("unexpected end of buffer", at + 1);
  if (p[1] == 0 || p[1] >= 0x80) return r.fail("punctuation is not ASCII", at);
  if (left < 3) return r.fail("unexpected end of buffer", at + 2);
  if (p[2] > 1) return r.fail("bad spacing", at);
  if (left < VANTOR_PUNCT_SIZE) return wire_detail::fail_cut(r, at + 3);
  uint32_t w[2];
  std::memcpy(w, p + 3, 8);
  if constexpr (big_endian_host) swap_bytes(w, 2);
  t.kind_ = TreeKind::Punct;
  t.ch_ = static_cast<char>(p[1]);
  t.spacing_ = static_cast<Spacing>(p[2]);
  t.span_.handle = w[0];
  t.origin_ = w[1];
  r.pos = at + VANTOR_PUNCT_SIZE;
}

// BARE IDENT or BARE LITERAL: span and handle; the text stays with `source`.
void TreeCodec::read_bare(Reader& r, const GroupSource* source, TokenTree& t) {
  const size_t at = r.pos;
  const uint8_t* p = r.data + at;
  if (r.len - at < VANTOR_BARE_SIZE) return wire_detail::fail_cut(r, at + 1);
  uint32_t w[2];
  std::memcpy(w, p + 1, 8);
  if constexpr (big_endian_host) swap_bytes(w, 2);
  t.kind_ = p[0] == VANTOR_TAG_BARE_IDENT ? TreeKind::Ident : TreeKind::Literal;
  t.span_.handle = w[0];
  t.origin_ = w[1];
  t.size_ = TokenTree::text_with_host;
  t.u_.host.source = source;
  t.u_.host.handle = w[1];
  r.pos = at + VANTOR_BARE_SIZE;
}

// Makes `t` a group with its three spans and fresh, empty contents, which it returns.
GroupContents* TreeCodec::start_group(TokenTree& t, uint8_t delimiter, const uint32_t* spans) {
  t.kind_ = TreeKind::Group;
  t.delimiter_ = static_cast<Delimiter>(delimiter);
  t.span_.handle = spans[0];
  t.u_.group.contents = TokenTree::new_contents();
  t.u_.group.open.handle = spans[1];
  t.u_.group.close.handle = spans[2];
  return t.u_.group.contents;
}

void TreeCodec::decode(Reader& r, const GroupSource* source, TokenStream& top) {
  const bool bare_allowed = source != nullptr && source->gives_text();
  const uint32_t top_count = wire_detail::read_count(r);
  top.trees().resize(top_count);
  Slots level{top.trees().data(), top.trees().data() + top_count};
  Vec<Slots> outer;  // the levels around `level`, innermost last
  while (r.fault == nullptr) {
    if (level.next == level.end) {
      if (outer.empty()) return;
      level = outer.back();
      outer.pop_back();
      continue;
    }
    const size_t at = r.pos;
    if (at == r.len) return r.fail("unexpected end of buffer", at);
    TokenTree& t = *level.next;
    const uint8_t* p = r.data + at;
    switch (p[0]) {
      case VANTOR_TAG_IDENT:
      case VANTOR_TAG_LITERAL:
        read_text_token(r, t);
        break;
      case VANTOR_TAG_PUNCT:
        read_punct(r, t);
        break;
      case VANTOR_TAG_BARE_IDENT:
      case VANTOR_TAG_BARE_LITERAL:
        if (!bare_allowed) return r.fail("bare token from a host that gives no text", at);
        read_bare(r, source, t);
        break;
      case VANTOR_TAG_GROUP:
      case VANTOR_TAG_OPENED_GROUP: {
        // GROUP: the delimiter, three spans and a handle; inline contents follow as a stream.
        // An OPENED GROUP has both: the host's handle and the contents inline.
        const size_t left = r.len - at;
        if (left < 2) return r.fail("unexpected end of buffer", at + 1);
        if (p[1] > 3) return r.fail("bad delimiter", at + 1);
        if (left < VANTOR_GROUP_SIZE) return wire_detail::fail_cut(r, at + 2);
        uint32_t w[4];
        std::memcpy(w, p + 2, 16);
        if constexpr (big_endian_host) swap_bytes(w, 4);
        const uint32_t handle = w[3];
        const bool opened = p[0] == VANTOR_TAG_OPENED_GROUP;
        if (opened && handle == no_handle) return r.fail("opened group without a handle", at);
        if (handle != no_handle && !opened) {
          if (source == nullptr) return r.fail("unopened group without a host", at);
          GroupContents* contents = start_group(t, p[1], w);
          contents->source = source;
          contents->handle = handle;
          t.origin_ = handle;
          r.pos = at + VANTOR_GROUP_SIZE;
          break;
        }
        if (outer.size() >= max_inline_depth) return r.fail("groups nested too deeply", at);
        r.pos = at + VANTOR_GROUP_SIZE;
        const uint32_t count = wire_detail::read_count(r);
        if (r.fault != nullptr) return;
        Vec<TokenTree>& inner = start_group(t, p[1], w)->stream.trees();
        if (opened) t.origin_ = handle;
        inner.resize(count);
        ++level.next;
        outer.push_back(level);
        level = Slots{inner.data(), inner.data() + count};
        continue;
      }
      default:
        return r.fail("bad tag", at);
    }
    ++level.next;
  }
}

// Encoding runs in two passes: the exact size first (which also checks the limits), then the
// bytes written straight into a buffer of that size, with no growth or bounds checks.

// The first fault is kept in `fault` and ends the descent; the size is then meaningless.
size_t TreeCodec::stream_size(const TokenStream& stream, uint32_t depth, Vec<uint8_t>& uses,
                              const char*& fault) {
  if (depth > max_inline_depth) {
    fault = "output groups nested too deeply to encode";
    return 0;
  }
  const size_t count = stream.size();
  if (count > UINT32_MAX) {
    fault = "output stream too long to encode";
    return 0;
  }
  size_t size = VANTOR_COUNT_SIZE;
  const TokenTree* t = stream.trees().data();
  for (const TokenTree* end = t + count; t != end && fault == nullptr; ++t) {
    if (t->origin_ != no_origin) {
      size += VANTOR_ORIGINAL_SIZE;
      wire_detail::count_use(uses, t->origin_);
      continue;
    }
    switch (t->kind_) {
      case TreeKind::Group:
        size += VANTOR_GROUP_SIZE + stream_size(t->stream(), depth + 1, uses, fault);
        break;
      case TreeKind::Punct:
        size += VANTOR_PUNCT_SIZE;
        break;
      case TreeKind::Ident:
      case TreeKind::Literal: {
        // A text still with the host is asked for here, once.
        const size_t text_size =
            t->size_ == TokenTree::text_with_host ? t->text().size() : t->size_;
        if (text_size > UINT32_MAX) fault = "token text too long to encode";
        size += VANTOR_TEXT_TOKEN_SIZE + text_size;
        break;
      }
    }
  }
  return size;
}

uint8_t* TreeCodec::write_stream(const TokenStream& stream, const Vec<uint8_t>& uses,
                                 uint8_t* out) {
  const uint8_t* counts = uses.data();
  const size_t counted = uses.size();
  uint32_t w[4];
  w[0] = static_cast<uint32_t>(stream.size());
  if constexpr (big_endian_host) swap_bytes(w, 1);
  std::memcpy(out, w, 4);
  out += VANTOR_COUNT_SIZE;
  const TokenTree* t = stream.trees().data();
  for (const TokenTree* end = t + stream.size(); t != end; ++t) {
    if (t->origin_ != no_origin) {
      const bool once = t->origin_ < counted && counts[t->origin_] == 1;
      out[0] = once ? VANTOR_TAG_ORIGINAL : VANTOR_TAG_SHARED_ORIGINAL;
      w[0] = t->origin_;
      if constexpr (big_endian_host) swap_bytes(w, 1);
      std::memcpy(out + 1, w, 4);
      out += VANTOR_ORIGINAL_SIZE;
      continue;
    }
    switch (t->kind_) {
      case TreeKind::Group:
        out[0] = VANTOR_TAG_GROUP;
        out[1] = static_cast<uint8_t>(t->delimiter_);
        w[0] = t->span_.handle;
        w[1] = t->u_.group.open.handle;
        w[2] = t->u_.group.close.handle;
        w[3] = no_handle;
        if constexpr (big_endian_host) swap_bytes(w, 4);
        std::memcpy(out + 2, w, 16);
        out = write_stream(t->stream(), uses, out + VANTOR_GROUP_SIZE);
        break;
      case TreeKind::Punct:
        out[0] = VANTOR_TAG_PUNCT;
        out[1] = static_cast<uint8_t>(t->ch_);
        out[2] = static_cast<uint8_t>(t->spacing_);
        w[0] = t->span_.handle;
        w[1] = no_handle;
        if constexpr (big_endian_host) swap_bytes(w, 2);
        std::memcpy(out + 3, w, 8);
        out += VANTOR_PUNCT_SIZE;
        break;
      case TreeKind::Ident:
      case TreeKind::Literal: {
        const char* chars = t->u_.chars;
        size_t size = t->size_;
        if (size > TokenTree::inline_text) {  // a text of its own, or one the host gave
          const StrView text = t->text();
          chars = text.data();
          size = text.size();
        }
        out[0] = t->kind_ == TreeKind::Ident ? VANTOR_TAG_IDENT : VANTOR_TAG_LITERAL;
        w[0] = t->span_.handle;
        w[1] = no_handle;
        w[2] = static_cast<uint32_t>(size);
        if constexpr (big_endian_host) swap_bytes(w, 3);
        std::memcpy(out + 1, w, 8);
        std::memcpy(out + 9, w + 2, 4);
        if (size != 0) std::memcpy(out + VANTOR_TEXT_TOKEN_SIZE, chars, size);
        out += VANTOR_TEXT_TOKEN_SIZE + size;
        break;
      }
    }
  }
  return out;
}

TokenStream decode_stream(const uint8_t* data, size_t len, const GroupSource* source, Text& fault) {
  Reader r{data, len};
  if (data == nullptr && len != 0) r.fail("null buffer", 0);
  TokenStream top;
  TreeCodec::decode(r, source, top);
  if (r.fault == nullptr && r.pos != r.len) r.fail("trailing bytes", r.pos);
  if (r.fault == nullptr) return top;
  if (fault.empty()) fault = wire_detail::malformed_buffer(r.fault, r.fault_at);
  return {};
}

bool is_token_text(StrView text) {
  return !text.empty() &&
         is_valid_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

size_t encoded_size(const TokenStream& stream, Vec<uint8_t>& uses, Text& fault) {
  const char* found = nullptr;
  const size_t size = TreeCodec::stream_size(stream, 0, uses, found);
  if (found == nullptr) return size;
  fault = found;
  return 0;
}

void encode_into(const TokenStream& stream, const Vec<uint8_t>& uses, uint8_t* out) {
  TreeCodec::write_stream(stream, uses, out);
}

}  // namespace vantor::wire
