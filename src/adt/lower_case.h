// Full Unicode lower-casing: every character by its full mapping (one character may become
// several), and the capital sigma by the final-sigma rule.
#pragma once

#include "adt/text.h"

namespace vantor {

// The lower-case form of UTF-8 text. Bytes that are not valid UTF-8 are kept as they are.
Text to_lower(StrView text);

}  // namespace vantor
