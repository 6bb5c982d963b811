// The parse stream's errors and the lookahead that gathers what a rule expected. They run when
// a parse fails, and the lookahead on the rules of attribute arguments, types, expressions and
// patterns, never on the item's own tokens; so they compile unoptimised with those rules, not
// with the parse cursor.
#include "diagnostics/error.h"
#include "syntax/parse.h"
#include "tokens/cold_code.h"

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
  state_->too_deep = true;
  return MacroError::at(span(), "nesting is too deep for this macro");
}

MacroError ParseStream::expected_group(Delimiter delimiter) const {
  return expected(group_name(delimiter));
}

MacroError stuck_parse_error() {
  return MacroError::at(call_site,
                        Text(internal_error_prefix) + "the syntax parser stopped advancing");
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
  for (const Text& known : expected_) {
    if (known == what) return false;
  }
  expected_.push_back(vantor::move(what));
  return false;
}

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
