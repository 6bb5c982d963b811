// Expressions, with Rust's precedence and associativity.
#pragma once

#include "diagnostics/error.h"
#include "syntax/parse.h"

namespace vantor::syntax {

enum class ExprKind : uint8_t {
  Lit,  // one literal token, `true`/`false`, or (where the caller allows it) `-` and a number
  Path,
  Unary,
  Binary,
  Cast,
  Assign,
  Range,
  Call,
  MethodCall,
  Field,
  Index,
  Try,
  Await,
  Block,
  If,
  Match,
  Loop,
  While,
  ForLoop,
  Closure,
  Break,
  Continue,
  Return,
  Macro,
  Tuple,
  Array,
  Paren,
  Struct,
  Reference,
  RawAddr,
  Let,
  Async,
  Const,
  Unsafe,
  Group,
  Infer,
  Other,
};

// Group: an expression that is the whole of an invisible group. Infer: `_`. Block: a brace
// group, labelled or not; the statements of blocks are not parsed, the group is taken whole.
struct Expr {
  ExprKind kind = ExprKind::Other;
  TokenStream tokens;  // as received, invisible groups included
  void to_tokens(TokenStream& out) const { out.append(tokens); }
};

namespace expr_detail {
struct Restrictions {
  bool no_struct = false;  // a brace after a path is the block that follows, not a literal
};
// One expression, consumed; its kind. A rule that keeps it takes its tokens from the stream.
Result<ExprKind> parse_full(ParseStream& in, Restrictions r);
}  // namespace expr_detail

}  // namespace vantor::syntax
