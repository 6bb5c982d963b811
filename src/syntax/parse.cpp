/*
 * Turns nested token streams into flat arrays of entries, then lets cursors look ahead, consume,
 * and report errors over them. `flatten` writes tokens and the borders of invisible groups into
 * one level owned by the `ParseState`; a `ParseStream` is an index into such a level, and `enter`
 * makes a further level for a delimited group. Lookups and `next_tree` go through `skip_markers`,
 * which hides the borders and makes a stuck parse look finished. Positions are plain indices, so
 * `tokens_since` makes sense only between cursors of the same level. The skipping helpers and
 * `Lookahead` are built on these calls.
 */
#include "syntax/parse.h"

namespace vantor::syntax {

namespace parse_detail {

// Sorted, for binary search.
constexpr StrView keywords[] = {
    "Self",   "_",        "abstract", "as",      "async",    "await", "become", "box",    "break",
    "const",  "continue", "crate",    "do",      "dyn",      "else",  "enum",   "extern", "false",
    "final",  "fn",       "for",      "if",      "impl",     "in",    "let",    "loop",   "macro",
    "match",  "mod",      "move",     "mut",     "override", "priv",  "pub",    "ref",    "return",
    "self",   "static",   "struct",   "super",   "trait",    "true",  "try",    "type",   "typeof",
    "unsafe", "unsized",  "use",      "virtual", "where",    "while", "yield",
};
constexpr size_t keyword_count = sizeof(keywords) / sizeof(keywords[0]);
// The comparison is strict, so a word entered twice fails the `static_assert` just as a misplaced
// one does.
constexpr bool sorted(const StrView* words, size_t count) {
  for (size_t i = 1; i < count; ++i) {
    if (!(words[i - 1] < words[i])) return false;
  }
  return true;
}
static_assert(sorted(keywords, keyword_count), "is_keyword searches the table by halves");

// How messages name a group by its delimiter.
const char* group_name(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return "parentheses";
    case Delimiter::Brace:
      return "curly braces";
    case Delimiter::Bracket:
      return "square brackets";
    case Delimiter::None:
      return "invisible group";
  }
  return "group";
}

}  // namespace parse_detail

// Finds the first entry not less than `word`, then tests it for equality. A word past the last
// entry, such as `zeta`, ends with `lo == keyword_count`, which is why the bound is tested before
// the table is read.
bool is_keyword(StrView word) {
  size_t lo = 0;
  size_t hi = parse_detail::keyword_count;
  while (lo < hi) {  // `keywords` is sorted
    size_t mid = lo + (hi - lo) / 2;
    if (parse_detail::keywords[mid] < word)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < parse_detail::keyword_count && parse_detail::keywords[lo] == word;
}

ParseState::ParseState() = default;

// Walks the list in a loop, reading `next` before the node is destroyed. Nodes come from placement
// new on raw storage, so each needs its destructor called and then its storage released.
ParseState::~ParseState() {
  while (levels_ != nullptr) {
    LevelNode* next = levels_->next;
    levels_->~LevelNode();
    vec_detail::deallocate(levels_);
    levels_ = next;
  }
}

// Adds one level and returns it. Entries point at the trees of `stream` instead of copying them.
// Invisible groups are opened in place between two markers, while a delimited group stays a single
// `Token` entry until `enter` flattens its contents. For an invisible group of `a b` followed by
// `c`, the entries are Enter(0), a(1), b(2), Leave(3), c(4), and the Enter entry has `match` 3.
const FlatLevel* ParseState::flatten(const TokenStream& stream, Span end_span) {
  levels_ = ::new (vec_detail::allocate(sizeof(LevelNode))) LevelNode{FlatLevel{}, levels_};
  FlatLevel& level = levels_->level;
  level.end_span = end_span;
  // A lower bound only: each invisible group adds two markers and its own trees beyond the count
  // of the outer stream.
  level.entries.reserve(stream.size());
  // An explicit stack keeps deep invisible nesting off the machine stack; the first few
  // frames sit in place, so a stream without invisible groups allocates no stack at all.
  struct Frame {
    const TokenStream* stream;
    size_t next;
    uint32_t enter_index;
  };
  constexpr size_t near_frames = 8;
  Frame near[near_frames];
  Vec<Frame> far;
  near[0] = {&stream, 0, 0};
  size_t depth = 1;
  while (depth != 0) {
    // Depths 1 to 8 use `near[0]` to `near[7]`; depth 9 is `far[0]`.
    Frame& f = depth <= near_frames ? near[depth - 1] : far[depth - 1 - near_frames];
    if (f.next == f.stream->size()) {
      if (depth > 1) {
        // The current size is the index the closing marker is about to get, so `match` has to be
        // set before the push.
        level.entries[f.enter_index].match = static_cast<uint32_t>(level.entries.size());
        const TokenTree* group = level.entries[f.enter_index].tree;
        level.entries.push_back({group, FlatEntry::LeaveInvisible, 0});
      }
      if (depth > near_frames) far.pop_back();
      --depth;
      continue;
    }
    // `next` moves on before the inner frame is pushed: `far.push_back` may move its frames, after
    // which `f` must not be touched. `tree` refers into the token stream, so it stays valid.
    const TokenTree& tree = (*f.stream)[f.next++];
    if (tree.is_group(Delimiter::None)) {
      uint32_t index = static_cast<uint32_t>(level.entries.size());
      level.entries.push_back({&tree, FlatEntry::EnterInvisible, 0});
      Frame inner{&tree.stream(), 0, index};
      if (depth < near_frames)
        near[depth] = inner;
      else
        far.push_back(inner);
      ++depth;
    } else {
      level.entries.push_back({&tree, FlatEntry::Token, 0});
    }
  }
  // Zero means no level has been flattened yet. The base of 1048576 steps is granted once, and
  // each level then adds its share: one with 9 entries adds 64 * 10 = 640. A group entered twice
  // is flattened twice and raises the limit both times.
  if (step_limit == 0) step_limit = 1u << 20;
  step_limit += steps_per_token * (level.entries.size() + 1);
  return &level;
}

ParseStream::ParseStream(ParseState& state, const TokenStream& stream, Span end_span)
    : state_(&state), level_(state.flatten(stream, end_span)) {}

// Index of the first real token at or after `pos`, or the entry count when there is none.
// Returning the count for a stuck parse is what makes `is_empty`, `peek_tree` and `next_tree`
// behave as at the end of input, whatever `pos_` holds.
uint32_t ParseStream::skip_markers(uint32_t pos) const {
  const auto& e = level_->entries;
  if (state_->stuck) return static_cast<uint32_t>(e.size());
  while (pos < e.size() && e[pos].kind != FlatEntry::Token) ++pos;
  return pos;
}

// --- looking ---

bool ParseStream::is_empty() const { return skip_markers(pos_) == level_->entries.size(); }

const TokenTree* ParseStream::peek_tree(size_t n) const {
  uint32_t pos = skip_markers(pos_);
  // Counts tokens, not entries: each round steps over one token and then over the markers behind
  // it, stopping early at the end.
  for (; n > 0 && pos < level_->entries.size(); --n) pos = skip_markers(pos + 1);
  return pos < level_->entries.size() ? level_->entries[pos].tree : nullptr;
}

Span ParseStream::span() const {
  const TokenTree* t = peek_tree();
  return t ? t->span() : level_->end_span;
}

bool ParseStream::peek_keyword(const char* word, size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_ident(word);
}

bool ParseStream::peek_ident(size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_ident() && !is_keyword(t->text());
}

// Matches a prefix, so `:` is also found at the start of `::`; the `peek_single_*` functions exist
// to rule that out. For `->`, the `-` must be joint and the `>` may have either spacing. An empty
// `op` never matches.
bool ParseStream::peek_punct(const char* op, size_t n) const {
  for (size_t i = 0; op[i] != 0; ++i) {
    const TokenTree* t = peek_tree(n + i);
    if (!t || !t->is_punct(op[i])) return false;
    if (op[i + 1] != 0 && t->spacing() != Spacing::Joint) return false;
  }
  return op[0] != 0;
}

// The name is not checked against the keywords, so `'static` counts.
bool ParseStream::peek_lifetime(size_t n) const {
  const TokenTree* t = peek_tree(n);
  if (!t || !t->is_punct('\'') || t->spacing() != Spacing::Joint) return false;
  const TokenTree* name = peek_tree(n + 1);
  return name && name->is_ident();
}

bool ParseStream::peek_literal(size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_literal();
}

bool ParseStream::peek_group(Delimiter delimiter, size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_group(delimiter);
}

// Closing markers are passed first because `next_tree` leaves the cursor in front of them after a
// group's last token. Without that step, a group directly following another would be missed.
const TokenTree* ParseStream::peek_invisible() const {
  const auto& e = level_->entries;
  if (state_->stuck) return nullptr;
  uint32_t pos = pos_;
  while (pos < e.size() && e[pos].kind == FlatEntry::LeaveInvisible) ++pos;
  return pos < e.size() && e[pos].kind == FlatEntry::EnterInvisible ? e[pos].tree : nullptr;
}

// --- consuming ---

const TokenTree* ParseStream::next_tree() {
  uint32_t pos = skip_markers(pos_);
  if (pos == level_->entries.size()) return nullptr;
  // Stops right behind the token, even when only closing markers follow; `append_tokens_since`
  // relies on this and steps over them itself.
  pos_ = pos + 1;
  return level_->entries[pos].tree;
}

Status ParseStream::take_ident(TokenTree& into) {
  if (!peek_ident()) return expected("identifier");
  // The dereference is sound because the peek just found a token at the same position. On failure
  // nothing is consumed and `into` is left as it was.
  into = *next_tree();
  return {};
}

Status ParseStream::take_keyword(const char* word, TokenTree& into) {
  if (!peek_keyword(word)) return expected(word, true);
  into = *next_tree();
  return {};
}

Status ParseStream::expect_punct(const char* op) {
  if (!peek_punct(op)) return expected(op, true);
  // One tree per character, since each punctuation tree holds a single one.
  for (size_t i = 0; op[i] != 0; ++i) next_tree();
  return {};
}

// Leaves this cursor where it is: the caller consumes the group itself with `next_tree`. The tree
// must outlive the state, as the new level points into its stream.
ParseStream ParseStream::enter(const TokenTree& group) const {
  return ParseStream(state_, state_->flatten(group.stream(), group.span_close()));
}

void ParseStream::skip_invisible() {
  const auto& e = level_->entries;
  while (pos_ < e.size() && e[pos_].kind == FlatEntry::LeaveInvisible) ++pos_;
  // `match + 1` is the entry behind the closing marker, so nested groups are passed in the same
  // jump.
  if (pos_ < e.size() && e[pos_].kind == FlatEntry::EnterInvisible) pos_ = e[pos_].match + 1;
}

Status ParseStream::finish() const {
  if (is_empty()) return {};
  return error("unexpected token");
}

// --- shared predicates ---

bool peek_single_colon(const ParseStream& in, size_t n) {
  // Both tests are needed because the first accepts the start of `::`. Two colons that are not
  // joint still count as single ones. The predicates below follow the same pattern.
  return in.peek_punct(":", n) && !in.peek_punct("::", n);
}

bool peek_single_eq(const ParseStream& in, size_t n) {
  return in.peek_punct("=", n) && !in.peek_punct("==", n) && !in.peek_punct("=>", n);
}

bool peek_single_plus(const ParseStream& in, size_t n) {
  return in.peek_punct("+", n) && !in.peek_punct("+=", n);
}

bool peek_single_bar(const ParseStream& in, size_t n) {
  return in.peek_punct("|", n) && !in.peek_punct("||", n) && !in.peek_punct("|=", n);
}

bool peek_open_angle(const ParseStream& in, size_t n) {
  return in.peek_punct("<", n) && !in.peek_punct("<=", n) && !in.peek_punct("<-", n);
}

bool peek_macro_bang(const ParseStream& in, size_t n) {
  return in.peek_punct("!", n) &&
         (in.peek_group(Delimiter::Parenthesis, n + 1) ||
          in.peek_group(Delimiter::Bracket, n + 1) || in.peek_group(Delimiter::Brace, n + 1));
}

// --- positions ---

TokenStream ParseStream::tokens_since(const ParseStream& begin) const {
  TokenStream out;
  append_tokens_since(begin, out);
  return out;
}

void ParseStream::append_tokens_since(const ParseStream& begin, TokenStream& out) const {
  const auto& e = level_->entries;
  // A cursor that consumed the last token of invisible groups sits on their closing markers:
  // those groups count as consumed whole.
  uint32_t end = pos_;
  while (end < e.size() && e[end].kind == FlatEntry::LeaveInvisible) ++end;
  // Take the entries Enter(0), a(1), b(2), Leave(3), starting from 0. With both tokens consumed,
  // `end` becomes 4, `match` 3 lies inside, and the group is pushed whole. With only `a` consumed,
  // `end` is 2, so the marker is dropped and `a` is pushed bare.
  for (uint32_t i = begin.pos_; i < end && i < e.size(); ++i) {
    switch (e[i].kind) {
      case FlatEntry::Token:
        out.push(*e[i].tree);
        break;
      case FlatEntry::EnterInvisible:
        if (e[i].match < end) {  // the whole invisible group lies in the range
          out.push(*e[i].tree);
          // Lands on the closing marker, and the loop's increment moves past it, so the group's
          // tokens are not pushed a second time.
          i = e[i].match;
        }
        break;
      case FlatEntry::LeaveInvisible:
        break;
    }
  }
}

// --- errors ---

MacroError ParseStream::expected(StrView what, bool quoted) const {
  const bool at_end = is_empty();
  Text text(at_end ? "unexpected end of input, expected " : "expected ");
  if (quoted) text += '`';
  text += what;
  if (quoted) text += '`';
  return MacroError::at(at_end ? level_->end_span : span(), vantor::move(text));
}

MacroError ParseStream::expected(const char* what) const { return expected(what, false); }

MacroError ParseStream::expected_group(Delimiter delimiter) const {
  return expected(parse_detail::group_name(delimiter));
}

MacroError ParseStream::error(const char* message) const { return MacroError::at(span(), message); }

MacroError ParseStream::too_deep() const {
  // The flag sits in the state shared by all forks, so it outlasts an error that a caller discards
  // after a failed attempt.
  state_->too_deep = true;
  return MacroError::at(span(), "nesting is too deep for this macro");
}

void ParseStream::step() const {
  // Reaching the limit exactly is still allowed; the next step sets `stuck`. Forks and entered
  // streams share the counter, so retrying the same tokens also uses it up.
  if (++state_->steps > state_->step_limit) state_->stuck = true;
}

MacroError stuck_parse_error() {
  Text message(internal_error_prefix);
  message += "the syntax parser stopped advancing";
  return MacroError::at(call_site, vantor::move(message));
}

namespace parse_detail {

// Consumes one tree of parsed tokens, keeping `angles` as the depth of `<...>`: `->` is taken
// whole, so its `>` closes nothing.
void skip_parsed_tree(ParseStream& in, uint32_t& angles) {
  in.step();
  if (in.peek_punct("->")) {
    // Takes the `-`; the shared `next_tree` at the end takes the `>`.
    in.next_tree();
  } else if (in.peek_punct("<")) {
    ++angles;
  } else if (in.peek_punct(">") && angles > 0) {
    // `>>` closes two levels, one `>` per call. A `>` with no open `<` is passed as an ordinary
    // token, which keeps the unsigned count from wrapping.
    --angles;
  }
  in.next_tree();
}

}  // namespace parse_detail

void skip_parsed_tokens(ParseStream& in, bool stop_at_where, bool stop_at_comma) {
  uint32_t angles = 0;
  while (!in.is_empty()) {
    // Stops are honoured only outside angle brackets: in `Map<K, V>, x` the first comma is passed
    // at depth 1 and the second one ends the loop.
    if (angles == 0 &&
        (in.peek_group(Delimiter::Brace) || in.peek_punct(";") ||
         (stop_at_where && in.peek_keyword("where")) || (stop_at_comma && in.peek_punct(","))))
      return;
    parse_detail::skip_parsed_tree(in, angles);
  }
}

// The body runs before the test because `angles` is still 0 until the opening `<` has been taken.
// If another token is next, just that one is consumed.
void skip_angle_brackets(ParseStream& in) {
  uint32_t angles = 0;
  do {
    parse_detail::skip_parsed_tree(in, angles);
  } while (angles > 0 && !in.is_empty());
}

Status skip_angle_list(ParseStream& in, Status (*element)(ParseStream&)) {
  if (Status open = in.expect_punct("<"); !open) return open.take_error();
  while (true) {
    in.step();
    // Testing before the element admits both an empty `<>` and a trailing comma; the test after it
    // ends a list without one.
    if (in.peek_punct(">")) break;
    if (Status elem = element(in); !elem) return elem;
    if (in.peek_punct(">")) break;
    Lookahead look(in);
    if (!look.peek_punct(",")) {
      // Called for its record alone, since `>` was ruled out above: it puts the second alternative
      // into the message.
      look.peek_punct(">");
      return look.error();
    }
    in.next_tree();
  }
  in.next_tree();
  return {};
}

// --- lookahead ---

bool Lookahead::peek_keyword(const char* word) {
  return in_.peek_keyword(word) || record(word, true);
}

bool Lookahead::peek_punct(const char* op) { return in_.peek_punct(op) || record(op, true); }

bool Lookahead::peek_group(Delimiter delimiter) {
  return in_.peek_group(delimiter) || record(parse_detail::group_name(delimiter), false);
}

// The result is `false` so that a peek can end in `|| record(...)`. Only the pointer and a
// one-byte length are kept, hence the limit of 255 bytes on `what`.
bool Lookahead::record(StrView what, bool quoted) {
  VANTOR_ASSERT(count_ < capacity && what.size() <= UINT8_MAX);
  if (count_ == capacity) return false;
  if (quoted) quoted_ |= uint32_t{1} << count_;
  words_[count_] = what.data();
  sizes_[count_] = static_cast<uint8_t>(what.size());
  ++count_;
  return false;
}

MacroError Lookahead::error() const {
  // Each alternative once, in the order first tried: the indices of their first records.
  uint32_t first[capacity];
  uint32_t count = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    bool known = false;
    // A rule may try the same alternative more than once: records `,`, `>`, `,` give `first` = {0,
    // 1} and the text "`,` or `>`".
    for (uint32_t k = 0; k < count && !known; ++k) known = same_record(first[k], i);
    if (!known) first[count++] = i;
  }
  if (count == 0) return in_.error(in_.is_empty() ? "unexpected end of input" : "unexpected token");
  Text what(count > 2 ? "one of: " : "");
  for (uint32_t k = 0; k < count; ++k) {
    if (k > 0) what += count == 2 ? " or " : ", ";
    const uint32_t i = first[k];
    const bool quoted = (quoted_ >> i) & 1;
    if (quoted) what += '`';
    what += StrView(words_[i], sizes_[i]);
    if (quoted) what += '`';
  }
  // Passed as unquoted because the backticks are already placed around the individual words.
  return in_.expected(what, false);
}

bool Lookahead::same_record(uint32_t a, uint32_t b) const {
  // Quoting is part of the identity: the keyword `lifetime` in backticks and the description
  // lifetime would be listed separately.
  return ((quoted_ >> a) & 1) == ((quoted_ >> b) & 1) &&
         StrView(words_[a], sizes_[a]) == StrView(words_[b], sizes_[b]);
}

}  // namespace vantor::syntax
