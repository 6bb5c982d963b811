// The front end of the entry-point attributes: one use of `main` (`main_rt`) or `test`
// (`test_rt`) from the received tokens to the tokens that replace the item.
#pragma once

#include "syntax/attr.h"
#include "tokens/tokens.h"

namespace vantor::entry {

// An item that parses always comes back as a function: the real expansion, or the fallback
// expansion followed by the error. An item that does not parse comes back unchanged, followed
// by the error.
// `is_test` picks `test` over `main`: the attribute the messages name, the default flavor, a
// test's own checks and its added `#[test]`.
TokenStream entry_point(const TokenStream& args, const TokenStream& item, bool is_test,
                        bool rt_multi_thread);

// `test`, or `core::prelude::<any>::test` / `std::prelude::<any>::test`, as a bare path.
bool is_test_attribute(const syntax::Attribute& attribute);

}  // namespace vantor::entry
