#include "lib/wire.h"

#include <cstring>

#include "tokens/cold_code.h"
#include "adt/text.h"

namespace vantor::wire {

namespace wire_detail {

// True if `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(StrView text) {
  size_t i = 0;
  while (i < text.size()) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    uint32_t code;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cc = byte(i + k);
      if ((cc & 0xC0) != 0x80) return false;
      code = (code << 6) | (cc & 0x3F);
    }
    static constexpr uint32_t min_for_length[] = {0, 0x80, 0x800, 0x10000};
    if (code < min_for_length[extra] || code > 0x10FFFF) return false;
    if (code >= 0xD800 && code <= 0xDFFF) return false;
    i += extra + 1;
  }
  return true;
}

// Reads a buffer; the first fault found is kept and ends the reading: every read after it
// finds the buffer used up and gives zeros.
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
  bool need(size_t n) {
    if (len - pos >= n) return true;
    fail("unexpected end of buffer", pos);
    return false;
  }
  uint8_t u8() { return need(1) ? data[pos++] : 0; }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 |
                 uint32_t(data[pos + 2]) << 16 | uint32_t(data[pos + 3]) << 24;
    pos += 4;
    return v;
  }
  Span span() { return Span{u32()}; }
  StrView text() {
    uint32_t n = u32();
    if (!need(n)) return {};
    StrView s(reinterpret_cast<const char*>(data + pos), n);
    if (!is_valid_utf8(s)) {
      fail("invalid UTF-8 text", pos);
      return {};
    }
    pos += n;
    return s;
  }
};

// A count can never exceed the bytes left (every tree takes at least five), so a hostile count
// is refused before anything is reserved for it.
uint32_t read_count(Reader& r) {
  uint32_t count = r.u32();
  if (count > (r.len - r.pos) / 5) {
    r.fail("tree count larger than the buffer", r.pos - 4);
    return 0;
  }
  return count;
}

Delimiter read_delimiter(Reader& r) {
  uint8_t d = r.u8();
  if (d > 3) {
    r.fail("bad delimiter", r.pos - 1);
    return Delimiter::None;
  }
  return static_cast<Delimiter>(d);
}

// A group whose contents are being decoded inline.
struct OpenFrame {
  TokenStream trees;
  uint32_t remaining;
  Delimiter delimiter;
  Span whole, open, close;
};

// Reads one tree into `into`; an inline group instead pushes a new frame onto `stack`.
void decode_tree(Reader& r, const GroupSource* source, Vec<OpenFrame>& stack,
                 TokenStream& into) {
  size_t at = r.pos;
  const uint8_t tag = r.u8();
  switch (tag) {
    case GroupTag: {
      Delimiter delimiter = read_delimiter(r);
      Span whole = r.span(), open = r.span(), close = r.span();
      uint32_t handle = r.u32();
      if (handle != no_handle) {
        if (source == nullptr) return r.fail("unopened group without a host", at);
        into.push(TokenTree::unopened_group(delimiter, whole, open, close, handle, source));
        return;
      }
      if (stack.size() >= max_inline_depth) return r.fail("groups nested too deeply", at);
      uint32_t count = read_count(r);
      stack.push_back(OpenFrame{TokenStream{}, count, delimiter, whole, open, close});
      stack.back().trees.reserve(count);
      return;
    }
    case IdentTag:
    case LiteralTag: {
      const bool ident = tag == IdentTag;
      Span span = r.span();
      uint32_t handle = r.u32();
      StrView text = r.text();
      if (r.fault != nullptr) return;
      if (text.empty()) return r.fail(ident ? "empty identifier" : "empty literal", at);
      TokenTree t = ident ? TokenTree::ident(text, span) : TokenTree::literal(text, span);
      t.set_origin(handle);
      into.push(vantor::move(t));
      return;
    }
    case PunctTag: {
      uint8_t ch = r.u8();
      if (ch == 0 || ch >= 0x80) return r.fail("punctuation is not ASCII", at);
      uint8_t spacing = r.u8();
      if (spacing > 1) return r.fail("bad spacing", at);
      Span span = r.span();
      uint32_t handle = r.u32();
      TokenTree t = TokenTree::punct(static_cast<char>(ch), static_cast<Spacing>(spacing), span);
      t.set_origin(handle);
      into.push(vantor::move(t));
      return;
    }
    case BareIdentTag:
    case BareLiteralTag: {
      if (source == nullptr || !source->gives_text())
        return r.fail("bare token from a host that gives no text", at);
      Span span = r.span();
      uint32_t handle = r.u32();
      into.push(TokenTree::text_on_request(
          tag == BareIdentTag ? TreeKind::Ident : TreeKind::Literal, span, handle, source));
      return;
    }
    default:
      r.fail("bad tag", at);
  }
}

// Encoding runs in two passes: the exact size first (which also checks the limits), then the
// bytes written straight into a buffer of that size, with no growth or bounds checks per byte.

size_t level_size(const TokenStream& stream, uint32_t depth, const char*& fault);

size_t tree_size(const TokenTree& t, uint32_t depth, const char*& fault) {
  if (t.origin() != no_origin) return 1 + 4;
  switch (t.kind()) {
    case TreeKind::Group:
      return 1 + 1 + 4 * 4 + level_size(t.stream(), depth + 1, fault);
    case TreeKind::Punct:
      return 1 + 1 + 1 + 4 + 4;
    case TreeKind::Ident:
    case TreeKind::Literal:
      if (t.text().size() > UINT32_MAX) fault = "token text too long to encode";
      return 1 + 4 + 4 + 4 + t.text().size();
  }
  return 0;
}

// A fault is kept in `fault` and ends the descent; the size is then meaningless.
size_t level_size(const TokenStream& stream, uint32_t depth, const char*& fault) {
  if (depth > max_inline_depth) {
    fault = "output groups nested too deeply to encode";
    return 0;
  }
  if (stream.size() > UINT32_MAX) fault = "output stream too long to encode";
  size_t size = 4;
  for (const TokenTree& t : stream) size += tree_size(t, depth, fault);
  return size;
}

inline uint8_t* put_u8(uint8_t* out, uint8_t v) {
  *out = v;
  return out + 1;
}

inline uint8_t* put_u32(uint8_t* out, uint32_t v) {
  out[0] = uint8_t(v);
  out[1] = uint8_t(v >> 8);
  out[2] = uint8_t(v >> 16);
  out[3] = uint8_t(v >> 24);
  return out + 4;
}

inline uint8_t* put_text(uint8_t* out, StrView text) {
  out = put_u32(out, static_cast<uint32_t>(text.size()));
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

uint8_t* write_level(const TokenStream& stream, uint8_t* out);

uint8_t* write_tree(const TokenTree& t, uint8_t* out) {
  if (t.origin() != no_origin) {
    out = put_u8(out, OriginalTag);
    return put_u32(out, t.origin());
  }
  switch (t.kind()) {
    case TreeKind::Group:
      out = put_u8(out, GroupTag);
      out = put_u8(out, static_cast<uint8_t>(t.delimiter()));
      out = put_u32(out, t.span().handle);
      out = put_u32(out, t.span_open().handle);
      out = put_u32(out, t.span_close().handle);
      out = put_u32(out, no_handle);
      return write_level(t.stream(), out);
    case TreeKind::Ident:
    case TreeKind::Literal:
      out = put_u8(out, t.is_ident() ? IdentTag : LiteralTag);
      out = put_u32(out, t.span().handle);
      out = put_u32(out, no_handle);
      return put_text(out, t.text());
    case TreeKind::Punct:
      out = put_u8(out, PunctTag);
      out = put_u8(out, static_cast<uint8_t>(t.punct_char()));
      out = put_u8(out, static_cast<uint8_t>(t.spacing()));
      out = put_u32(out, t.span().handle);
      return put_u32(out, no_handle);
  }
  return out;
}

uint8_t* write_level(const TokenStream& stream, uint8_t* out) {
  out = put_u32(out, static_cast<uint32_t>(stream.size()));
  for (const TokenTree& t : stream) out = write_tree(t, out);
  return out;
}

// A malformed buffer is a fault of the bridge, never met in a working build: its message is
// compiled unoptimised, though the rest of this file is optimised.
VANTOR_COLD_CODE_BEGIN
Text malformed_buffer(const char* what, size_t at) {
  return Text("malformed token buffer: ") + what + " at byte " + to_text(at);
}
VANTOR_COLD_CODE_END

}  // namespace wire_detail

TokenStream decode_stream(const uint8_t* data, size_t len, const GroupSource* source,
                          Text& fault) {
  using namespace wire_detail;
  Reader r{data, len};
  if (data == nullptr && len != 0) r.fail("null buffer", 0);
  uint32_t top_count = read_count(r);
  TokenStream top;
  top.reserve(top_count);
  uint32_t top_remaining = top_count;
  Vec<OpenFrame> stack;
  while (r.fault == nullptr) {
    // Close every finished inline group, innermost first.
    while (!stack.empty() && stack.back().remaining == 0) {
      OpenFrame done = vantor::move(stack.back());
      stack.pop_back();
      TokenTree g = TokenTree::group(done.delimiter, vantor::move(done.trees), done.whole,
                                     done.open, done.close);
      (stack.empty() ? top : stack.back().trees).push(vantor::move(g));
    }
    uint32_t& remaining = stack.empty() ? top_remaining : stack.back().remaining;
    if (remaining == 0) break;
    --remaining;
    TokenStream& into = stack.empty() ? top : stack.back().trees;
    decode_tree(r, source, stack, into);
  }
  if (r.fault == nullptr && r.pos != r.len) r.fail("trailing bytes", r.pos);
  if (r.fault == nullptr) return top;
  if (fault.empty()) fault = wire_detail::malformed_buffer(r.fault, r.fault_at);
  return {};
}

bool is_token_text(StrView text) {
  return !text.empty() && wire_detail::is_valid_utf8(text);
}

size_t encoded_size(const TokenStream& stream, Text& fault) {
  const char* found = nullptr;
  const size_t size = wire_detail::level_size(stream, 0, found);
  if (found == nullptr) return size;
  fault = found;
  return 0;
}

void encode_into(const TokenStream& stream, uint8_t* out) { wire_detail::write_level(stream, out); }

void encode_stream(const TokenStream& stream, Vec<uint8_t>& out, Text& fault) {
  const size_t size = encoded_size(stream, fault);
  if (!fault.empty()) return;
  const size_t at = out.size();
  out.resize(at + size);
  encode_into(stream, out.data() + at);
}

}  // namespace vantor::wire
