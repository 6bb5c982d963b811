// The front ends of the entry-point attributes: one use of `main` (`main_rt`) or `test`
// (`test_rt`) from the received tokens to the tokens that replace the item.
#pragma once

#include "syntax/attr.h"
#include "tokens/tokens.h"

namespace vantor::entry {

// An item that parses always comes back as a function: the real expansion, or the fallback
// expansion followed by the error. An item that does not parse comes back unchanged, followed
// by the error.
TokenStream main(const TokenStream& args, const TokenStream& item, bool rt_multi_thread);
TokenStream test(const TokenStream& args, const TokenStream& item, bool rt_multi_thread);

// `test`, or `core::prelude::<any>::test` / `std::prelude::<any>::test`, as a bare path.
bool is_test_attribute(const syntax::Attribute& attribute);

}  // namespace vantor::entry
