// The parse cursor of the syntax library.
//
// A `ParseStream` reads one level of a token stream: the contents of one delimited group, or a
// whole input. Invisible groups (`Delimiter::None`) are looked through: their tokens are read
// as if they stood in place of the group, yet `tokens_since` hands back the trees exactly as
// received, invisible groups included, where a range covers them whole. A delimited group is
// entered as a nested stream that must be used up. A stream is three words and copies for
// free, so a rule forks it to look ahead and commits with `advance_to`.
//
// Rules are functions `Result<X> parse_x(ParseStream& in)`: on success they have consumed
// exactly X; on failure the stream's position is unspecified and the error is final.
#pragma once

#include <cstdint>

#include "adt/text.h"
#include "adt/vec.h"
#include "diagnostics/error.h"
#include "tokens/tokens.h"

namespace vantor::syntax {

// Nesting deeper than this (recursive rules that call `descend`) is refused with a clear error,
// well before the rules could exhaust the compiler thread's stack. Nothing a macro reads nests
// that deep in real code; types and patterns of a signature nested past the bound are taken
// whole instead (signature.cpp).
inline constexpr uint32_t max_depth = 256;
// A parse that takes more steps than this per input token is stuck: an internal error. From
// then on every stream of the parse reads as used up, so that every rule's loop ends as it
// does at the end of the input, and the caller that owns the parse's state reports the fault
// (`stuck_parse_error`) instead of what the rules made.
inline constexpr uint64_t steps_per_token = 64;

struct FlatEntry {
  enum Kind : uint8_t { Token, EnterInvisible, LeaveInvisible };
  const TokenTree* tree;  // the token, or the invisible group entered or left here
  Kind kind;
  uint32_t match;  // EnterInvisible: index of its LeaveInvisible
};

struct FlatLevel {
  Vec<FlatEntry> entries;
  Span end_span;  // where "unexpected end of input" errors sit: the closing delimiter
};

// Owns the flattened levels of one parse and its depth and step counters. Must outlive every
// stream made from it; the token streams it reads must outlive it.
class ParseState {
 public:
  ParseState();
  ~ParseState();
  ParseState(const ParseState&) = delete;
  ParseState& operator=(const ParseState&) = delete;

  const FlatLevel* flatten(const TokenStream& stream, Span end_span);
  uint32_t depth = 0;
  uint64_t steps = 0;
  uint64_t step_limit = 0;
  // Invisible groups already found not to hold one whole expression, sorted: a group nested in
  // others is then tried once, not once for every enclosing group that is read through.
  Vec<const TokenTree*> not_whole_expression;
  // Set once a rule refused to nest deeper than `max_depth` (`ParseStream::too_deep`).
  bool too_deep = false;
  // Set once the parse took more than `step_limit` steps (`ParseStream::step`).
  bool stuck = false;

 private:
  // The levels flattened so far, newest first: each stays where it is until the state dies,
  // and a state that flattens nothing allocates nothing.
  struct LevelNode {
    FlatLevel level;
    LevelNode* next;
  };
  LevelNode* levels_ = nullptr;
};

class ParseStream;

// Keeps a recursion level counted for as long as it lives; test `ok()` before descending.
class [[nodiscard]] DepthGuard {
 public:
  explicit DepthGuard(ParseState* state) : state_(state) { ++state_->depth; }
  ~DepthGuard() { --state_->depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool ok() const { return state_->depth <= max_depth; }

 private:
  ParseState* state_;
};

class ParseStream {
 public:
  // A stream over the whole of `stream`; errors at its end sit at `end_span`.
  ParseStream(ParseState& state, const TokenStream& stream, Span end_span = call_site);

  // --- looking ---
  bool is_empty() const;
  // The n-th token ahead (looking through invisible groups), or null past the end.
  const TokenTree* peek_tree(size_t n = 0) const;
  // Span of the next token, or of the end of this stream.
  Span span() const;
  // An identifier with this exact text (keywords included). The words and operators of these
  // lookups are the rules' literals, passed as pointers: a call makes no view on its frame.
  bool peek_keyword(const char* word, size_t n = 0) const;
  // An identifier that is not a keyword (`_` is not one either); raw identifiers are.
  bool peek_ident(size_t n = 0) const;
  // Punctuation `op` (one to three characters) starting n tokens ahead: every character but
  // the last must be joint to the next; the last may have either spacing.
  bool peek_punct(const char* op, size_t n = 0) const;
  bool peek_lifetime(size_t n = 0) const;  // `'` joint, then an identifier
  bool peek_literal(size_t n = 0) const;
  bool peek_group(Delimiter delimiter, size_t n = 0) const;
  // The invisible group whose first token is next (the outermost, when several start here), or
  // null when the next token stands outside any group that starts here.
  const TokenTree* peek_invisible() const;

  // --- consuming ---
  // The next token tree (a delimited group whole); null at the end.
  const TokenTree* next_tree();
  // The next tree copied into `into`, an identifier ("expected identifier") or the keyword
  // `word` ("expected `word`").
  Status take_ident(TokenTree& into);
  Status take_keyword(const char* word, TokenTree& into);
  // Consumes punctuation `op` (its one to three trees), or fails with "expected `op`". A rule
  // that keeps the trees takes them with `tokens_since`.
  Status expect_punct(const char* op);
  // A stream over the contents of a group tree (which need not come from this stream). A rule
  // that requires a group checks `peek_group` and reports `expected_group`.
  ParseStream enter(const TokenTree& group) const;
  // Steps past the invisible group that `peek_invisible` reports, whole.
  void skip_invisible();
  // Fails with "unexpected token" at the first token left over.
  Status finish() const;

  // --- positions ---
  ParseStream fork() const { return *this; }
  void advance_to(const ParseStream& fork) { pos_ = fork.pos_; }
  // The trees consumed since `begin` (a fork of this stream taken earlier), as received.
  TokenStream tokens_since(const ParseStream& begin) const;
  // The same appended to `out` (an empty field, typically): no stream to move in and destroy.
  void append_tokens_since(const ParseStream& begin, TokenStream& out) const;

  // --- errors ---
  // "expected {what}" at the next token, or "unexpected end of input, expected {what}" at the
  // end of the stream; with `quoted`, `what` stands between backticks (a keyword, an operator).
  MacroError expected(StrView what, bool quoted) const;
  // The same for a rule's literal, unquoted: a call makes no view on its frame.
  MacroError expected(const char* what) const;
  // "expected parentheses" and the like, for a missing group.
  MacroError expected_group(Delimiter delimiter) const;
  // `message`, a rule's literal, at the next token, or at the end of the stream.
  MacroError error(const char* message) const;
  // Counts one recursion level; a rule that recurses checks `guard.ok()` and returns
  // `too_deep()` when it fails.
  DepthGuard descend() const { return DepthGuard(state_); }
  MacroError too_deep() const;
  // Counts one step of a loop; past the state's limit the parse is stuck (`steps_per_token`).
  void step() const;

  ParseState& state() const { return *state_; }

 private:
  ParseStream(ParseState* state, const FlatLevel* level) : state_(state), level_(level) {}
  uint32_t skip_markers(uint32_t pos) const;

  ParseState* state_;
  const FlatLevel* level_;
  uint32_t pos_ = 0;
};

// Token predicates the rules share, each a question about the punctuation `n` tokens ahead.
// `:` alone, not the first half of `::`.
bool peek_single_colon(const ParseStream& in, size_t n = 0);
// `=` alone: not the first half of `==` or `=>`.
bool peek_single_eq(const ParseStream& in, size_t n = 0);
// `+` alone, not the first half of `+=`.
bool peek_single_plus(const ParseStream& in, size_t n = 0);
// `|` alone, as between alternatives: not the first half of `||` or `|=`.
bool peek_single_bar(const ParseStream& in, size_t n = 0);
// `<` that opens generic arguments or parameters: not the first half of `<=` or `<-`.
bool peek_open_angle(const ParseStream& in, size_t n = 0);
// `!` followed by a delimited group: the bang of a macro call.
bool peek_macro_bang(const ParseStream& in, size_t n = 0);

// Consumes the trees of a type or a where clause that the compiler has already parsed, without
// reading them as grammar: up to where, outside `<...>`, a brace group, a `;`, `where`
// (`stop_at_where`) or a `,` (`stop_at_comma`) is next, or to the end. `->` is taken whole, so
// its `>` closes nothing.
void skip_parsed_tokens(ParseStream& in, bool stop_at_where, bool stop_at_comma);
// Consumes the `<` that is next, the trees up to its matching `>` read as `skip_parsed_tokens`
// reads them, and that `>` (or up to the end when it is missing).
void skip_angle_brackets(ParseStream& in);

// `<` elements `>`: elements read by `element`, separated by `,`, a trailing `,` allowed
// ("expected `,` or `>`" after an element followed by neither). The `>` taken is a single one,
// even where it is the first half of `>>` or `>=`.
Status skip_angle_list(ParseStream& in, Status (*element)(ParseStream&));

// Rust's keywords, strict and reserved (edition 2021), which are no identifiers.
bool is_keyword(StrView word);

// A rule's dispatch over its alternatives, which records each alternative it tried, so that the
// rule's error is made from the same list: "expected X", "expected X or Y", "expected one of: X,
// Y, Z", with the "unexpected end of input, " prefix at the end of the stream. Recording keeps
// the callers' words in place, which must outlive the lookahead (string literals do): a
// dispatch costs no allocation and no initialisation of the record, the text is made only by
// `error`.
class Lookahead {
 public:
  explicit Lookahead(const ParseStream& in) : in_(in) {}
  bool peek_keyword(const char* word);
  bool peek_ident() { return in_.peek_ident() || record("identifier", false); }
  bool peek_punct(const char* op);
  bool peek_lifetime() { return in_.peek_lifetime() || record("lifetime", false); }
  bool peek_literal() { return in_.peek_literal() || record("literal", false); }
  bool peek_group(Delimiter delimiter);
  // Records `what` and returns `seen`, for alternatives the methods above do not cover.
  bool check(bool seen, StrView what) { return seen || record(what, false); }
  const ParseStream& stream() const { return in_; }
  MacroError error() const;

 private:
  // More alternatives than any rule has; `record` checks the bound.
  static constexpr uint32_t capacity = 16;
  // Notes an alternative that is not there; returns false.
  bool record(StrView what, bool quoted);
  // Whether records `a` and `b` name the same alternative.
  bool same_record(uint32_t a, uint32_t b) const;

  const ParseStream& in_;
  uint32_t count_ = 0;
  uint32_t quoted_ = 0;  // bit i: word i is a token, written between backticks
  // Word i is words_[i], sizes_[i] bytes long; left uninitialised past `count_`.
  const char* words_[capacity];
  uint8_t sizes_[capacity];
};

// The error that replaces the outcome of a stuck parse, at the call site.
MacroError stuck_parse_error();

// Parses the whole of `stream` with `rule`, then requires it to be used up.
template <class Rule>
auto parse_all(const TokenStream& stream, Rule rule)
    -> decltype(rule(vantor::declval<ParseStream&>())) {
  ParseState state;
  ParseStream in(state, stream);
  auto result = rule(in);
  if (state.stuck) return stuck_parse_error();
  if (!result) return result;
  if (Status done = in.finish(); !done) return done.take_error();
  return result;
}

}  // namespace vantor::syntax
