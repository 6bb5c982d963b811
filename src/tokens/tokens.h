// The token model: the trees a macro receives from the compiler and hands back.
//
// Streams are plain vectors of trees. A group's contents are shared and immutable once built,
// so copying a stream copies only its top level. A group received from the host may be
// unopened: its contents stay on the host's side until the core first reads inside it, and a
// tree that goes back unchanged is returned by its origin handle instead of being rebuilt.
#pragma once

#include <cstdint>

#include "adt/text.h"
#include "adt/vec.h"

namespace vantor {

// An opaque source location: a handle into the host's per-call span table.
struct Span {
  uint32_t handle = 0;
  friend bool operator==(Span, Span) = default;
};

// The invocation site of the macro: the only span the core creates.
inline constexpr Span call_site{0};

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };
enum class TreeKind : uint8_t { Group, Ident, Punct, Literal };

// Marks a tree that was built by the core rather than received from the host.
inline constexpr uint32_t no_origin = UINT32_MAX;

class TokenStream;
struct GroupContents;
namespace wire {
struct TreeCodec;
}

// Opens groups that arrived unopened: returns the contents of the host's group `handle`. A
// source that `gives_text` may also send identifiers and literals without their text, which
// `text` then answers on first read; the view stays valid as long as the source. A source that
// cannot answer gives empty contents or the text `_` (a text is never empty), and keeps the
// fault for the caller that owns it to report (see the C ABI).
struct GroupSource {
  virtual TokenStream open(uint32_t handle) const;
  virtual bool gives_text() const { return false; }
  virtual StrView text(uint32_t handle) const;

 protected:
  ~GroupSource() = default;
};

// Text of an identifier or literal that does not fit in a tree: shared by the copies of a tree.
struct TextBlock;

// A tree is 32 bytes: four tag bytes, the span, the origin, the text size, and either the text
// (up to 16 bytes in place, longer ones in a shared block) or a group's contents and its
// delimiter spans. Copies share group contents and long texts through plain reference counts:
// trees never cross threads while the core works on them, so no atomic operations are needed.
class TokenTree {
 public:
  // Builders. `text` of an identifier is its source form, `r#` included for a raw one; `text`
  // of a literal is its source text. A built group has all three spans equal to `span`.
  static TokenTree ident(StrView text, Span span);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  static TokenTree literal(StrView text, Span span);
  static TokenTree group(Delimiter delimiter, TokenStream&& stream, Span span);
  static TokenTree group(Delimiter delimiter, TokenStream&& stream, Span whole, Span open,
                         Span close);
  // The same with a copy of `stream` (defined below, where a stream is complete).
  static TokenTree group(Delimiter delimiter, const TokenStream& stream, Span span);
  static TokenTree group(Delimiter delimiter, const TokenStream& stream, Span whole, Span open,
                         Span close);
  // A group whose contents stay with `source` until read; `handle` is also its origin. This,
  // `text_on_request`, `set_span` and `is_opened` are for the tools and tests only, defined in
  // tools/lib/token_trees.cpp: the plug-in's decoder makes received trees in place.
  static TokenTree unopened_group(Delimiter delimiter, Span whole, Span open, Span close,
                                  uint32_t handle, const GroupSource* source);
  // An identifier or literal whose text stays with `source` until read; `handle` is also its
  // origin.
  static TokenTree text_on_request(TreeKind kind, Span span, uint32_t handle,
                                   const GroupSource* source);

  TokenTree();
  TokenTree(const TokenTree& other);
  TokenTree(TokenTree&& other) noexcept;
  TokenTree& operator=(const TokenTree& other);
  TokenTree& operator=(TokenTree&& other) noexcept;
  ~TokenTree();

  TreeKind kind() const { return kind_; }
  bool is_group() const;
  bool is_ident() const;
  bool is_punct() const { return kind_ == TreeKind::Punct; }
  bool is_literal() const;
  // Identifier with exactly this text (a raw identifier never equals a keyword).
  bool is_ident(StrView text) const;
  bool is_punct(char ch) const;
  bool is_group(Delimiter d) const;

  // A group's span is the whole group, from opening to closing delimiter.
  Span span() const;
  Span span_open() const;
  Span span_close() const;
  // Sets the span (for a group: all three). The tree no longer counts as received unchanged.
  void set_span(Span span);

  // Identifier or literal text.
  StrView text() const;
  char punct_char() const { return ch_; }
  Spacing spacing() const { return spacing_; }
  void set_spacing(Spacing spacing);
  Delimiter delimiter() const { return delimiter_; }
  // A group's contents; an unopened group is opened here, once, for every copy of it. Only for
  // a group.
  const TokenStream& stream() const;
  bool is_opened() const;

  // The host handle of the tree this one was received as, or `no_origin`.
  uint32_t origin() const { return origin_; }
  void set_origin(uint32_t origin) { origin_ = origin; }

 private:
  // The wire codec reads and fills the fields directly: it runs once for every tree of a call,
  // and unoptimised every accessor is a call of its own.
  friend struct wire::TreeCodec;

  static constexpr uint32_t inline_text = 16;
  static constexpr uint32_t text_with_host = UINT32_MAX;  // `size_` of a text not yet read
  bool owns_block() const { return size_ > inline_text && size_ != text_with_host; }
  void share() const;                        // one more owner of the contents or the long text
  void release();                            // one owner fewer; frees what nobody owns any more
  void take_fields(const TokenTree& other);  // copies every field; ownership is the caller's
  void set_text(StrView text);
  static void release_contents(GroupContents* contents);
  static GroupContents* new_contents();

  TreeKind kind_ = TreeKind::Punct;
  Delimiter delimiter_ = Delimiter::None;
  Spacing spacing_ = Spacing::Alone;
  char ch_ = 0;
  Span span_{};  // braces: initialised in place, not by a call of `Span`'s constructor
  uint32_t origin_ = no_origin;
  uint32_t size_ = 0;  // text size (Ident, Literal), or `text_with_host`
  union Payload {
    char chars[inline_text];  // a text of up to `inline_text` bytes
    TextBlock* block;         // a longer text
    struct {
      const GroupSource* source;
      uint32_t handle;
    } host;  // a text not yet read
    struct {
      GroupContents* contents;
      Span open, close;
    } group;
  } u_{};
};

// A tree holds no pointer into itself, so a list of trees may move them by their bytes.
template <>
inline constexpr bool relocatable_by_bytes<TokenTree> = true;

class TokenStream {
 public:
  TokenStream();
  explicit TokenStream(Vec<TokenTree> trees) : trees_(vantor::move(trees)) {}
  TokenStream(const TokenStream& other);
  TokenStream(TokenStream&& other) noexcept;
  TokenStream& operator=(const TokenStream& other);
  TokenStream& operator=(TokenStream&& other) noexcept;
  ~TokenStream();

  bool empty() const;
  size_t size() const;
  const TokenTree& operator[](size_t i) const;
  TokenTree& operator[](size_t i) { return trees_[i]; }
  const TokenTree& front() const;
  const TokenTree& back() const { return trees_.back(); }
  const TokenTree* begin() const;
  const TokenTree* end() const;
  auto begin() { return trees_.begin(); }
  auto end() { return trees_.end(); }

  void push(const TokenTree& tree);
  void push(TokenTree&& tree);
  // The builders' trees made in place at the end: one call, no temporary tree. The stream may
  // move first, so a text must not be one of its own trees'.
  void push_ident(StrView text, Span span);
  void push_punct(char ch, Spacing spacing, Span span);
  void push_literal(StrView text, Span span);
  void push_group(Delimiter delimiter, TokenStream&& stream, Span span);
  void append(const TokenStream& other);
  void append(TokenStream&& other);
  void reserve(size_t n);
  void clear();
  const Vec<TokenTree>& trees() const { return trees_; }
  Vec<TokenTree>& trees() { return trees_; }

 private:
  Vec<TokenTree> trees_;
};

// Inline: only tests copy a stream into a group, so neither unit compiles these.
inline TokenTree TokenTree::group(Delimiter delimiter, const TokenStream& stream, Span span) {
  return group(delimiter, TokenStream(stream), span, span, span);
}
inline TokenTree TokenTree::group(Delimiter delimiter, const TokenStream& stream, Span whole,
                                  Span open, Span close) {
  return group(delimiter, TokenStream(stream), whole, open, close);
}

// A stream is a list that points only to its heap block: it may be moved by its bytes too.
template <>
inline constexpr bool relocatable_by_bytes<TokenStream> = true;

// The members of the tree and stream vectors that every unit calls are compiled once, in
// tokens.cpp, instead of in each unit.
extern template void Vec<TokenTree>::drop_all();
extern template void Vec<TokenTree>::drop_from(size_t);
extern template void Vec<TokenTree>::take_elements(Vec<TokenTree>&);
extern template void Vec<TokenTree>::push_moved(TokenTree&&);
extern template void Vec<TokenTree>::append_copies(const TokenTree*, const TokenTree*);
extern template void Vec<TokenStream>::drop_all();
extern template void Vec<TokenStream>::drop_from(size_t);

struct GroupContents {
  uint32_t owners = 1;
  uint32_t handle = no_origin;
  const GroupSource* source = nullptr;  // set while unopened
  TokenStream stream;
};

struct TextBlock {
  uint32_t owners = 1;
  char* chars() { return reinterpret_cast<char*>(this + 1); }
};

}  // namespace vantor
