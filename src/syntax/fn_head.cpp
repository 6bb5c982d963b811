/*
 * Splits the front of a Rust function signature into one piece per qualifier and prints the pieces
 * back in source order.
 */
#include "syntax/fn_head.h"

namespace vantor::syntax {

FnHead::FnHead() = default;
FnHead::FnHead(FnHead&& other) noexcept = default;
FnHead& FnHead::operator=(FnHead&& other) noexcept = default;
FnHead::~FnHead() = default;

void FnHead::to_tokens(TokenStream& out) const {
  out.append(constness);
  out.append(asyncness);
  out.append(unsafety);
  out.append(abi);
  out.push(fn_token);
  out.push(ident);
}

// Each qualifier is tried once, in order: `unsafe async fn` takes `unsafe`, then fails at `async`,
// with `unsafe` left in `head`.
Status read_fn_head(ParseStream& in, FnHead& head) {
  if (in.peek_keyword("const")) head.constness.push(*in.next_tree());
  if (in.peek_keyword("async")) head.asyncness.push(*in.next_tree());
  if (in.peek_keyword("unsafe")) head.unsafety.push(*in.next_tree());
  if (in.peek_keyword("extern")) {
    // Forked before `extern` is consumed, so the copied run includes the keyword.
    ParseStream abi_begin = in.fork();
    in.next_tree();
    if (peek_abi_string(in)) in.next_tree();
    in.append_tokens_since(abi_begin, head.abi);
  }
  if (Status fn = in.take_keyword("fn", head.fn_token); !fn) return fn;
  return in.take_ident(head.ident);
}

bool peek_abi_string(const ParseStream& in) {
  const TokenTree* t = in.peek_tree();
  // `"C"` and `r"C"` pass; `b"C"` and `1` do not.
  return t && t->is_literal() && !t->text().empty() && (t->text()[0] == '"' || t->text()[0] == 'r');
}

}  // namespace vantor::syntax
