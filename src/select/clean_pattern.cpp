#include "select/clean_pattern.h"

namespace vantor::select {

void clean_pattern(syntax::Pat& pat) {
  using syntax::PatKind;
  switch (pat.kind) {
    case PatKind::Ident:
      pat.by_ref.reset();
      pat.mutability.reset();
      for (syntax::Pat& sub : pat.elems) clean_pattern(sub);  // the `@` sub-pattern
      return;
    case PatKind::Reference:
      pat.mutability.reset();
      for (syntax::Pat& inner : pat.elems) clean_pattern(inner);
      return;
    case PatKind::Or:
    case PatKind::Slice:
    case PatKind::Tuple:
    case PatKind::TupleStruct:
    case PatKind::Type:  // elems[0] is the pattern; the type is left alone
      for (syntax::Pat& elem : pat.elems) clean_pattern(elem);
      return;
    case PatKind::Struct:
      for (syntax::PatField& field : pat.fields) clean_pattern(field.pat);
      return;
    case PatKind::Paren:  // kept as written, inner pattern included
    VANTOR_PAT_TOKEN_KINDS:
      return;
  }
}

TokenStream clean_pattern_macro(const TokenStream& input) {
  syntax::ParseState state;
  syntax::ParseStream in(state, input);
  Result<syntax::Pat> pat = syntax::parse_pat_single(in);
  if (state.stuck) return syntax::stuck_parse_error().render();
  // A pattern nested deeper than the parser goes is refused with its error at the user's
  // tokens: handed back unchanged it would keep its `ref`s, and nested that deep it can
  // overflow the compiler's own stack when the compiler parses it.
  if (!pat && state.too_deep) return pat.error().render();
  if (!pat || !in.finish()) return input;
  clean_pattern(*pat);
  TokenStream out;
  pat->to_tokens(out);
  return out;
}

}  // namespace vantor::select
