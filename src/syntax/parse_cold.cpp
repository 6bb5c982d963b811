// The parts of the parse cursor that the item's reading never runs: its errors, the lookahead
// that gathers what a rule expected, and the steps that only the rules of attribute arguments,
// types, expressions and patterns take (lifetimes, literals, punctuation and groups taken whole,
// invisible groups). They compile unoptimised with those rules; the rest of the cursor
// (parse.cpp), which every macro call runs over each token of the item, is optimised.
#include "diagnostics/error.h"
#include "syntax/parse.h"
#include "tokens/cold_code.h"

// Each parse method here tests with its matching peek before it takes anything, so a mismatch
// returns an error with the position unmoved, and the dereferenced next_tree() has a token behind
// it. Errors that name what was wanted are worded in expected(), which group and keyword errors
// and a filled Lookahead all go through. Streams hold only a position of their own; levels, flags
// and counters sit in the shared ParseState, so a flag set through a fork is seen by every stream
// of the parse.
VANTOR_COLD_CODE_BEGIN

namespace vantor::syntax {

namespace {

Text group_name(Delimiter d) {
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

}  // namespace

bool ParseStream::peek_lifetime(size_t n) const {
  const TokenTree* t = peek_tree(n);
  if (!t || !t->is_punct('\'') || t->spacing() != Spacing::Joint) return false;
  const TokenTree* name = peek_tree(n + 1);
  // Tests is_ident() rather than peek_ident(), so keywords pass too: `'static` is a lifetime
  // although `static` is a keyword.
  return name && name->is_ident();
}

bool ParseStream::peek_literal(size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_literal();
}

const TokenTree* ParseStream::peek_invisible() const {
  const auto& e = level_->entries;
  // This method reads the entries directly, so it has to make the stuck parse look used up itself.
  if (state_->stuck) return nullptr;
  // The position can rest on the end markers of groups whose last token was just taken; a copy
  // steps over them, as a peek must not move the stream.
  uint32_t pos = pos_;
  while (pos < e.size() && e[pos].kind == FlatEntry::LeaveInvisible) ++pos;
  return pos < e.size() && e[pos].kind == FlatEntry::EnterInvisible ? e[pos].tree : nullptr;
}

void ParseStream::skip_invisible() {
  const auto& e = level_->entries;
  while (pos_ < e.size() && e[pos_].kind == FlatEntry::LeaveInvisible) ++pos_;
  // With entries enter, a, b, leave at 0 to 3, match is 3 and the position becomes 4. If no group
  // starts here, only end markers are passed.
  if (pos_ < e.size() && e[pos_].kind == FlatEntry::EnterInvisible) pos_ = e[pos_].match + 1;
}

Result<TokenStream> ParseStream::parse_punct(StrView op) {
  if (!peek_punct(op)) return expected("`" + Text(op) + "`");
  TokenStream out;
  // Each character of the operator is a tree of its own: `..=` takes three.
  for (size_t i = 0; i < op.size(); ++i) out.push(*next_tree());
  return out;
}

Result<TokenStream> ParseStream::parse_lifetime() {
  if (!peek_lifetime()) return expected("lifetime");
  TokenStream out;
  out.push(*next_tree());
  out.push(*next_tree());
  return out;
}

Result<TokenTree> ParseStream::parse_literal() {
  if (!peek_literal()) return expected("literal");
  return *next_tree();
}

Result<ParseStream> ParseStream::parse_group(Delimiter delimiter, const TokenTree** group) {
  if (!peek_group(delimiter)) return expected_group(delimiter);
  const TokenTree* g = next_tree();
  if (group) *group = g;
  return enter(*g);
}

ParseStream ParseStream::enter(const TokenTree& group) const {
  // The state owns the flattened level, so the new stream stays valid after this one is gone. The
  // closing delimiter's span becomes the place of its end-of-input errors.
  return ParseStream(state_, state_->flatten(group.stream(), group.span_close()));
}

MacroError ParseStream::expected(StrView what) const {
  Text text = "expected ";
  text += what;
  if (is_empty()) return MacroError::at(level_->end_span, "unexpected end of input, " + text);
  return MacroError::at(span(), vantor::move(text));
}

MacroError ParseStream::error(Text message) const {
  return MacroError::at(span(), vantor::move(message));
}

MacroError ParseStream::too_deep() const {
  // The flag stays set even if the caller drops the error, for instance after trying a rule on a
  // fork.
  state_->too_deep = true;
  return MacroError::at(span(), "nesting is too deep for this macro");
}

MacroError ParseStream::expected_group(Delimiter delimiter) const {
  return expected(group_name(delimiter));
}

MacroError ParseStream::expected_keyword(StrView word) const {
  return expected("`" + Text(word) + "`");
}

MacroError stuck_parse_error() {
  return MacroError::at(call_site,
                        Text(internal_error_prefix) + "the syntax parser stopped advancing");
}

Status skip_angle_list(ParseStream& in, Status (*element)(ParseStream&)) {
  if (auto open = in.parse_punct("<"); !open) return open.take_error();
  while (true) {
    in.step();
    // Tested before an element, this accepts both `<>` and a trailing comma: in `<a,>` the second
    // round stops here.
    if (in.peek_punct(">")) break;
    if (Status elem = element(in); !elem) return elem;
    if (in.peek_punct(">")) break;
    Lookahead look(in);
    if (!look.peek_punct(",")) {
      // Known to fail, since `>` was tested just above; the call only records the alternative for
      // the error.
      look.peek_punct(">");
      return look.error();
    }
    in.next_tree();
  }
  in.next_tree();
  return {};
}

bool Lookahead::peek_keyword(StrView word) {
  return check(in_.peek_keyword(word), "`" + Text(word) + "`");
}
bool Lookahead::peek_ident() { return check(in_.peek_ident(), "identifier"); }
bool Lookahead::peek_punct(StrView op) {
  return check(in_.peek_punct(op), "`" + Text(op) + "`");
}
bool Lookahead::peek_lifetime() { return check(in_.peek_lifetime(), "lifetime"); }
bool Lookahead::peek_literal() { return check(in_.peek_literal(), "literal"); }
bool Lookahead::peek_group(Delimiter delimiter) {
  return check(in_.peek_group(delimiter), group_name(delimiter));
}

bool Lookahead::check(bool seen, Text what) {
  if (seen) return true;
  // A repeated miss is kept once, so the error never reads "X or X".
  for (const Text& known : expected_) {
    if (known == what) return false;
  }
  expected_.push_back(vantor::move(what));
  return false;
}

// The stream is held by reference, so the error sits where it stands now, not where the lookahead
// was made. Alternatives appear in the order they were first missed.
MacroError Lookahead::error() const {
  if (expected_.empty())
    return in_.error(in_.is_empty() ? "unexpected end of input" : "unexpected token");
  Text what;
  if (expected_.size() == 1) {
    what = expected_[0];
  } else if (expected_.size() == 2) {
    what = expected_[0] + " or " + expected_[1];
  } else {
    what = "one of: ";
    for (size_t i = 0; i < expected_.size(); ++i) {
      if (i) what += ", ";
      what += expected_[i];
    }
  }
  return in_.expected(what);
}

}  // namespace vantor::syntax

VANTOR_COLD_CODE_END
