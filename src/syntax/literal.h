// Literals: their kinds, suffixes and values, as the readers of attribute arguments need them.
#pragma once

#include "adt/opt.h"
#include "adt/text.h"
#include "diagnostics/error.h"
#include "syntax/parse.h"

namespace vantor::syntax {

enum class LitKind : uint8_t {
  Str,       // "..." and r#"..."#
  ByteStr,   // b"..." and br"..."
  CStr,      // c"..." and cr"..."
  Byte,      // b'x'
  Char,      // 'x'
  Int,       // 1, 0x1f, 1_000u64, -1
  Float,     // 1.0, 1e3, 2f32, -1.5
  Bool,      // the identifiers `true` and `false`
  Verbatim,  // a literal token of no recognised form
};

// The members that build, move and destroy a literal are defined once, in literal.cpp.
struct Lit {
  Lit();
  Lit(Lit&& other) noexcept;
  Lit(const Lit& other) = default;
  Lit& operator=(Lit&& other) noexcept = default;
  Lit& operator=(const Lit& other) = default;
  ~Lit();

  LitKind kind = LitKind::Verbatim;
  // The literal token (or `true`/`false`), preceded by its `-` for a negative number.
  TokenStream tokens;
  bool raw = false;       // a raw string, byte string or C string
  bool negative = false;  // a `-` token, or a token text starting with `-`
  Text suffix;            // `u8` of `1u8`, `f32` of `1f32`, `x` of `"a"x`; empty when none
  // Str, ByteStr, CStr: the contents with every escape resolved (raw: as written), as bytes.
  // Char, Byte: the one character, UTF-8 encoded.
  // Int: the value in decimal digits, radix converted, `_` dropped, `-` kept when negative.
  // Float: the digits as written without `_` and suffix, `-` kept when negative.
  // Bool: "true" or "false". Verbatim: the token's source text.
  Text value;
  bool bool_value = false;

  // Span of the first token: the `-` of a negative number.
  Span span() const { return tokens.empty() ? call_site : tokens.front().span(); }
  void to_tokens(TokenStream& out) const { out.append(tokens); }
};

// Classifies one literal token or a `true`/`false` identifier; any other tree is Verbatim with
// its text.
Lit classify_literal(const TokenTree& token);
// A literal from exactly these trees: one literal token, `true`/`false`, or `-` followed by an
// integer or float literal; nothing otherwise.
Opt<Lit> literal_from_tokens(const TokenStream& tokens);
// Whether the cursor sits at a literal as `literal_from_tokens` counts one, and how many
// tokens it takes (0 when none).
size_t peek_literal_tokens(const ParseStream& in);
// One literal as above, consumed; nothing (and nothing consumed) when none is next.
Opt<Lit> read_lit(ParseStream& in);

// The decimal digits of the unsigned integer `digits` written in `radix` (2, 8, 10 or 16),
// `_` ignored; empty when a digit does not belong to the radix or there is none.
Text digits_to_decimal(StrView digits, unsigned radix);

}  // namespace vantor::syntax
