// The entry-point attributes' arguments: `name = literal` items read into a `Configuration`.
#pragma once

#include <cstdint>

#include "adt/text.h"
#include "adt/vec.h"
#include "diagnostics/error.h"
#include "entry/config.h"
#include "entry/item_fn.h"
#include "syntax/attr.h"
#include "syntax/literal.h"
#include "syntax/path.h"

namespace vantor::entry {

// Checks that the function is `async`, reads every argument into a fresh `Configuration` and
// validates it into `config`. The first error ends the work.
Status build_config(const ItemFn& input, const Vec<syntax::Meta>& args, bool is_test,
                    bool rt_multi_thread, FinalConfig& config);

// Value readers, each into `value`. Their errors sit at `span`; `option` only names the option
// in messages.
Status parse_int(const syntax::Lit& lit, Span span, StrView option, uint64_t& value);
// `value` views the literal's own text.
Status parse_string(const syntax::Lit& lit, Span span, StrView option, StrView& value);
// The string's contents as one path, every token carrying `span`.
Result<syntax::Path> parse_path(const syntax::Lit& lit, Span span, StrView option);
Status parse_bool(const syntax::Lit& lit, Span span, StrView option, bool& value);

// Decimal text as an unsigned 64-bit number, refused with the messages of Rust's integer
// parser ("invalid digit found in string", "number too large to fit in target type", ...).
Status parse_u64_decimal(StrView text, uint64_t& value);

}  // namespace vantor::entry
