/*
 * Reads a function signature in source order into separate pieces and writes them back in that
 * order; an optional piece that is absent stays an empty stream and so prints nothing.
 */
#include "syntax/signature.h"

namespace vantor::syntax {

Signature::Signature() = default;
Signature::Signature(Signature&& other) noexcept = default;
Signature& Signature::operator=(Signature&& other) noexcept = default;
Signature::~Signature() = default;

void Signature::to_tokens(TokenStream& out) const {
  FnHead::to_tokens(out);
  out.append(generics);
  out.push(paren);
  out.append(arrow);
  out.append(output);
  out.append(where_clause);
}

Result<Signature> parse_signature(ParseStream& in) {
  Signature sig;
  if (Status head = read_fn_head(in, sig); !head) return head.take_error();
  if (peek_open_angle(in)) {
    // The fork stays at `<` while `in` moves past the matching `>`, so the tokens between the two
    // are the generics, brackets included.
    ParseStream begin = in.fork();
    skip_angle_brackets(in);
    in.append_tokens_since(begin, sig.generics);
  }
  if (!in.peek_group(Delimiter::Parenthesis)) return in.expected_group(Delimiter::Parenthesis);
  // Dereferenced without a test because the peek above has already found the group.
  sig.paren = *in.next_tree();
  if (in.peek_punct("->")) {
    ParseStream begin = in.fork();
    // `->` is two punctuation trees, `-` then `>`, so passing it takes two calls.
    in.next_tree();
    in.next_tree();
    in.append_tokens_since(begin, sig.arrow);
    begin = in.fork();
    skip_parsed_tokens(in, true, false);
    in.append_tokens_since(begin, sig.output);
  }
  if (in.peek_keyword("where")) {
    ParseStream begin = in.fork();
    skip_parsed_tokens(in, false, false);
    in.append_tokens_since(begin, sig.where_clause);
  }
  return sig;
}

}  // namespace vantor::syntax
