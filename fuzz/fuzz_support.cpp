/*
 * Decodes fuzzer bytes into the argument and item streams of a macro call, and supplies the checks
 * that fuzz targets apply to the answer. `decode_tokens` runs the bytes as a small program over a
 * stack of open groups, drawing tokens from fixed tables and noting each span it hands out. That
 * list then serves `check_well_formed` as the spans an output may carry. Groups marked lazy keep
 * their contents in the caller's LazyGroups, which must therefore outlive the decoded streams. The
 * comparison helpers only return an answer, while `require` ends the process on a broken
 * invariant.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "diagnostics/lex.h"

namespace vantor::fuzz {

namespace {

// Entries are chosen by a byte modulo the table's size, so adding, removing or moving one changes
// what saved fuzz inputs decode to. The same holds for the tables below. `in` and `crate` are
// listed twice and so come up more often.
constexpr std::string_view idents[] = {"main",
                                       "test",
                                       "flavor",
                                       "worker_threads",
                                       "start_paused",
                                       "crate",
                                       "unhandled_panic",
                                       "core_threads",
                                       "async",
                                       "fn",
                                       "pub",
                                       "ref",
                                       "mut",
                                       "Some",
                                       "None",
                                       "x",
                                       "y",
                                       "_",
                                       "self",
                                       "super",
                                       "Self",
                                       "core",
                                       "std",
                                       "prelude",
                                       "v1",
                                       "true",
                                       "false",
                                       "let",
                                       "match",
                                       "if",
                                       "else",
                                       "const",
                                       "unsafe",
                                       "extern",
                                       "where",
                                       "dyn",
                                       "impl",
                                       "box",
                                       "in",
                                       "for",
                                       "r#type",
                                       "r#x",
                                       "r#flavor",
                                       "Flavor",
                                       "WORKER_THREADS",
                                       "é",
                                       "Ünïcode",
                                       "S",
                                       "Vec",
                                       "u8",
                                       "await",
                                       "move",
                                       "return",
                                       "loop",
                                       "while",
                                       "as",
                                       "static",
                                       "struct",
                                       "enum",
                                       "type",
                                       "use",
                                       "mod",
                                       "trait",
                                       "multi_thread",
                                       "current_thread",
                                       "single_threaded",
                                       "threaded_scheduler",
                                       "basic_scheduler",
                                       "doc",
                                       "allow",
                                       "should_panic",
                                       "ignore",
                                       "tests",
                                       "alloc",
                                       "in",
                                       "crate"};

// Used in both directions: the decoder draws operators from it, and `check_tree` accepts only
// these characters in an output.
constexpr char puncts[] = "=<>!~+-*/%^&|@.,;:#$?'";

// Integers sit on both sides of the 64-bit limit, 2^64 - 1 and 2^64, and several strings look like
// paths without being plain ones, such as `"x::y as z"`.
constexpr std::string_view literals[] = {"\"current_thread\"",
                                         "\"multi_thread\"",
                                         "\"ignore\"",
                                         "\"shutdown_runtime\"",
                                         "\"single_thread\"",
                                         "\"a::b\"",
                                         "\"::rt\"",
                                         "\"x; fn evil() {}\"",
                                         "\"x::y as z\"",
                                         "\"x /* */\"",
                                         "\"\"",
                                         "\"1abc\"",
                                         "\"é::ü\"",
                                         "\"\\\"quoted\\\\\"",
                                         "\"line\\nbreak\"",
                                         "\"a\"suffix",
                                         "1",
                                         "0",
                                         "2",
                                         "64",
                                         "0x10",
                                         "0x0",
                                         "0b11",
                                         "0o7",
                                         "1_000",
                                         "4usize",
                                         "16u8",
                                         "18446744073709551615",
                                         "18446744073709551616",
                                         "340282366920938463463374607431768211455",
                                         "1.5",
                                         "1e10",
                                         "2.5f32",
                                         "'a'",
                                         "'\\u{1F600}'",
                                         "b'a'",
                                         "b\"bytes\"",
                                         "c\"cstr\"",
                                         "r\"raw\"",
                                         "r#\"raw \" hash\"#",
                                         "br\"x\"",
                                         "\"\\u{0}\"",
                                         "'\\''",
                                         "\"é\""};

// Whole constructs that single-token operations would seldom put together. The decoder lexes one
// and appends it to the group that is open.
constexpr std::string_view snippets[] = {
    "async fn main() { work().await }",
    "#[vantor::test] async fn t() { check(); }",
    "pub async fn f<T: Clone>(x: T) -> Result<(), E> where T: Send { let a = 1; a }",
    "flavor = \"current_thread\", start_paused = true",
    "flavor = \"multi_thread\", worker_threads = 4",
    "unhandled_panic = \"shutdown_runtime\", crate = \"rt\"",
    "Some(ref mut x) @ S { a: ref b, c, .. }",
    "&mut (a, ref b) | [x, .., y]",
    "#[test] #![inner] fn g(&self, mut a: u8, (b, c): (u8, u8)) {}",
    "unsafe extern \"C\" fn h(a: u8, ...) -> ! { loop {} }",
    "x = || 1, y = a < b, z = S { a: 1 }",
};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool done() const { return pos >= size; }
  // Past the end it yields 0 instead of failing, so an operation whose operand is cut off still
  // works and takes the first entry of its table.
  uint8_t byte() { return pos < size ? data[pos++] : 0; }
};

template <size_t N>
std::string_view pick(const std::string_view (&table)[N], uint8_t b) {
  // Any byte is a valid choice: with the 11 snippets, 13 selects entry 2.
  return table[b % N];
}

// A group whose end has not been reached. `trees` collects its contents, and `lazy` decides at the
// close whether they are stored in the group or in LazyGroups.
struct OpenGroup {
  Delimiter delimiter;
  bool lazy;
  Span span;
  TokenStream trees;
};

}  // namespace

// Hands out a copy and keeps the stored stream, so a group opened twice gives the same trees.
TokenStream LazyGroups::open(uint32_t handle) const {
  if (handle >= contents_.size()) return {};  // never: every handle comes from `add`
  return contents_[handle];
}

// The handle is the index of the new entry. Contents are added when a group closes, so a nested
// lazy group gets a lower handle than the one around it.
uint32_t LazyGroups::add(TokenStream contents) {
  contents_.push_back(std::move(contents));
  return static_cast<uint32_t>(contents_.size() - 1);
}

// Each operation is one byte, taken modulo 8, and most read one more byte as operand. The bytes 0
// 0 7 0 9 give `main` as the arguments, switch to the item, and give `fn` there. Any input decodes
// to something, so no fuzzer input is rejected.
Decoded decode_tokens(const uint8_t* data, size_t size, LazyGroups& lazy) {
  Reader in{data, size};
  Decoded out;
  // The call site belongs to no input token, but a macro may put its own tokens there, so it is
  // allowed from the start.
  out.spans.push_back(call_site.handle);
  uint32_t next_span = 1;
  // Spans are numbered from 1 and not reused, which lets a comparison with spans notice a token
  // that was swapped for an equal one from elsewhere.
  auto fresh_span = [&] {
    out.spans.push_back(next_span);
    return Span{next_span++};
  };
  std::vector<OpenGroup> stack;
  // The bottom frame stands for the stream being built, not for a group. It must never be closed,
  // so both callers of `close_group` first check that more than one frame is left.
  stack.push_back({Delimiter::None, false, call_site, {}});
  bool in_item = false;
  auto close_group = [&] {
    // The frame is moved out and popped before the tree is pushed, so that `stack.back()` below is
    // the parent.
    OpenGroup g = std::move(stack.back());
    stack.pop_back();
    TokenTree tree = g.lazy ? TokenTree::unopened_group(g.delimiter, g.span, g.span, g.span,
                                                        lazy.add(std::move(g.trees)), &lazy)
                            : TokenTree::group(g.delimiter, std::move(g.trees), g.span);
    if (g.lazy) tree.set_origin(no_origin);  // the span table, not the origin, is checked
    stack.back().trees.push(std::move(tree));
  };
  auto flush_top = [&](TokenStream& into) {
    while (stack.size() > 1) close_group();
    // Groups still open at this point have been closed, so unbalanced input gives a complete
    // stream.
    into.append(std::move(stack.back().trees));
    // The bottom frame is used again for the item, so it is reset after the move to a known empty
    // stream.
    stack.back().trees = TokenStream{};
  };
  while (!in.done()) {
    uint8_t op = in.byte();
    // Refers into `stack`, so it must not be used after a push or a pop in the cases below.
    TokenStream& top = stack.back().trees;
    switch (op % 8) {
      case 0:
      case 1:
        top.push(TokenTree::ident(pick(idents, in.byte()), fresh_span()));
        break;
      case 2: {
        uint8_t b = in.byte();
        char ch = puncts[b % (sizeof puncts - 1)];
        // The top bit sets the spacing and the whole byte picks the character: 0x83 is 131, and
        // 131 % 22 = 21, a joint `'`. The `- 1` above keeps the array's terminating zero out of
        // the choice.
        top.push(TokenTree::punct(ch, (b & 0x80) ? Spacing::Joint : Spacing::Alone, fresh_span()));
        break;
      }
      case 3:
        top.push(TokenTree::literal(pick(literals, in.byte()), fresh_span()));
        break;
      case 4: {
        uint8_t b = in.byte();
        // The low two bits give the delimiter and bit 0x10 makes the group lazy: 0x12 is a lazy
        // group with delimiter 2.
        stack.push_back({static_cast<Delimiter>(b % 4), (b & 0x10) != 0, fresh_span(), {}});
        break;
      }
      case 5:
        // A close with no open group is ignored.
        if (stack.size() > 1) close_group();
        break;
      case 6: {
        // The tokens of a snippet share this one span, unlike those pushed one at a time.
        Span s = fresh_span();
        auto lexed = lex(pick(snippets, in.byte()), s);
        if (lexed) top.append(std::move(*lexed));
        break;
      }
      case 7:
        // Only the first switch counts. It also closes open groups, so none reaches from the
        // arguments into the item.
        if (!in_item) {
          flush_top(out.args);
          in_item = true;
        }
        break;
    }
  }
  // Without a switch the whole input becomes arguments and the item stays empty.
  flush_top(in_item ? out.item : out.args);
  return out;
}

// Aborts so that the fuzzer records the input as a crash. Unlike `assert`, it also works in builds
// with NDEBUG.
void require(bool ok, std::string_view what) {
  if (ok) return;
  std::fprintf(stderr, "invariant failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// `allowed` must be sorted, as it is searched by bisection; `check_well_formed` sees to that.
static void check_tree(const TokenTree& t, const std::vector<uint32_t>& allowed) {
  require(std::binary_search(allowed.begin(), allowed.end(), t.span().handle),
          "an output span that was not in the input");
  switch (t.kind()) {
    case TreeKind::Ident: {
      // Text that holds more than one token, such as `a b`, would pass as an identifier by kind
      // alone; lexing it again shows the difference.
      auto lexed = lex(t.text(), call_site);
      require(
          lexed && lexed->size() == 1 && (*lexed)[0].is_ident() && (*lexed)[0].text() == t.text(),
          "an identifier that does not lex as itself");
      break;
    }
    case TreeKind::Literal: {
      auto lexed = lex(t.text(), call_site);
      bool one = lexed && lexed->size() == 1 && (*lexed)[0].is_literal();
      // One literal token may carry a minus sign, but `-1` lexes as a punctuation mark and a
      // literal, so that pair is accepted too.
      bool negative =
          lexed && lexed->size() == 2 && (*lexed)[0].is_punct('-') && (*lexed)[1].is_literal();
      require(one || negative, "a literal that does not lex as one literal");
      break;
    }
    case TreeKind::Punct:
      require(t.punct_char() != 0 &&
                  std::string_view(puncts).find(t.punct_char()) != std::string_view::npos,
              "a punctuation token that is no operator character");
      break;
    case TreeKind::Group:
      require(static_cast<int>(t.delimiter()) < 4, "a group with no valid delimiter");
      for (const TokenTree& inner : t.stream()) check_tree(inner, allowed);
      break;
  }
}

void check_well_formed(const TokenStream& stream, const std::vector<uint32_t>& allowed) {
  // Sorted once for the stream, in a copy, since the caller's list is const.
  std::vector<uint32_t> sorted = allowed;
  std::sort(sorted.begin(), sorted.end());
  for (const TokenTree& t : stream) check_tree(t, sorted);
}

// With `spans` false only the content counts, as when printed text is lexed again under other
// spans. Spacing is compared either way, so a joint `+` differs from a lone one.
bool same_tokens(const TokenStream& a, const TokenStream& b, bool spans) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TokenTree& x = a[i];
    const TokenTree& y = b[i];
    if (x.kind() != y.kind()) return false;
    if (spans && !(x.span() == y.span())) return false;
    switch (x.kind()) {
      case TreeKind::Ident:
      case TreeKind::Literal:
        if (x.text() != y.text()) return false;
        break;
      case TreeKind::Punct:
        if (x.punct_char() != y.punct_char() || x.spacing() != y.spacing()) return false;
        break;
      case TreeKind::Group:
        if (x.delimiter() != y.delimiter() || !same_tokens(x.stream(), y.stream(), spans))
          return false;
        break;
    }
  }
  return true;
}

namespace {

// One step of a walk over a stream with invisible groups looked through: a leaf, or the opening
// (`open`) or closing of a visible group. Leaves keep a pointer to their tree.
struct WalkStep {
  // Borrowed from the walked stream, which must outlive the steps.
  const TokenTree* tree;
  bool open;
};

// `(a b)` gives four steps: open, `a`, `b`, close. An invisible group adds no step of its own, so
// adding or dropping one does not count as a change.
void walk_flat(const TokenStream& stream, std::vector<WalkStep>& out) {
  for (const TokenTree& t : stream) {
    if (t.is_group(Delimiter::None)) {
      walk_flat(t.stream(), out);
    } else if (t.is_group()) {
      out.push_back({&t, true});
      walk_flat(t.stream(), out);
      out.push_back({&t, false});
    } else {
      out.push_back({&t, false});
    }
  }
}

// A group is compared by delimiter and span only, because its contents come as steps of their own.
// Comparing them here would reject a group from which an inner `ref` was removed.
bool same_step(const WalkStep& a, const WalkStep& b) {
  if (a.tree->is_group() != b.tree->is_group() || a.open != b.open) return false;
  if (a.tree->is_group())
    return a.tree->delimiter() == b.tree->delimiter() && a.tree->span() == b.tree->span();
  // Wraps each leaf in a stream of one tree to reuse the comparison of kind, text and span.
  return same_tokens(TokenStream{{*a.tree}}, TokenStream{{*b.tree}}, true);
}

bool removable_step(const WalkStep& s) {
  return s.tree->is_ident("ref") || s.tree->is_ident("mut");
}

}  // namespace

// Walks both streams together: each input step either matches the next output step or must be
// `ref` or `mut`. For `ref mut x` and `x`, two steps are skipped and the third matches. Removal is
// permitted, not demanded, so an unchanged output passes too.
bool only_removes_ref_and_mut(const TokenStream& input, const TokenStream& output) {
  std::vector<WalkStep> in, out;
  walk_flat(input, in);
  walk_flat(output, out);
  size_t j = 0;
  for (const WalkStep& step : in) {
    if (j < out.size() && same_step(step, out[j])) {
      ++j;
    } else if (!removable_step(step)) {
      return false;
    }
  }
  // Output steps left over were added or moved: `x` turned into `x y` ends with j = 1 of 2.
  return j == out.size();
}

size_t count_tokens(const TokenStream& stream) {
  size_t n = 0;
  // `Foo(x)` counts as 3. Invisible groups count as well, unlike in `walk_flat`.
  for (const TokenTree& t : stream) n += 1 + (t.is_group() ? count_tokens(t.stream()) : 0);
  return n;
}

// Matches the eight trees of `::core::compile_error!{"..."}`, where each colon is a tree and the
// braces with their one literal are the eighth. Spacing and spans are not looked at.
static bool is_rendered_error(const TokenStream& s, size_t at) {
  if (at + 8 > s.size()) return false;
  return s[at].is_punct(':') && s[at + 1].is_punct(':') && s[at + 2].is_ident("core") &&
         s[at + 3].is_punct(':') && s[at + 4].is_punct(':') &&
         s[at + 5].is_ident("compile_error") && s[at + 6].is_punct('!') &&
         s[at + 7].is_group(Delimiter::Brace) && s[at + 7].stream().size() == 1 &&
         s[at + 7].stream()[0].is_literal();
}

size_t trailing_errors(const TokenStream& stream) {
  size_t count = 0;
  size_t end = stream.size();
  // Steps back eight trees at a time, so only an unbroken run of errors at the end counts: 20
  // trees ending in two errors go from 20 to 12 to 4 and stop.
  while (end >= 8 && is_rendered_error(stream, end - 8)) {
    ++count;
    end -= 8;
  }
  return count;
}

TokenStream without_trailing_errors(const TokenStream& stream, size_t count) {
  TokenStream out;
  // `count` must not exceed what `trailing_errors` gives for this stream, or the unsigned
  // subtraction could wrap. For 20 trees and 2 errors, the first 4 are kept.
  size_t keep = stream.size() - 8 * count;
  for (size_t i = 0; i < keep; ++i) out.push(stream[i]);
  return out;
}

}  // namespace vantor::fuzz
