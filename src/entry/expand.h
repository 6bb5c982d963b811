// The expansion of an entry-point attribute: the synchronous function that builds a runtime
// and blocks on the user's body.
#pragma once

#include "entry/config.h"
#include "entry/item_fn.h"
#include "tokens/tokens.h"

namespace vantor::entry {

// The generated function item for `input` under `config`, using the item up. Never fails.
TokenStream parse_knobs(ItemFn&& input, bool is_test, const FinalConfig& config);

// `runtime_path :: runtime :: UnhandledPanic :: Ignore` (or `ShutdownRuntime`); every token but
// those of `runtime_path` carries the call site.
TokenStream unhandled_panic_into_tokens(UnhandledPanic value, const TokenStream& runtime_path);

}  // namespace vantor::entry
