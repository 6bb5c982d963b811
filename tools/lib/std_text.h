// Bridges between the core's texts and the standard ones, for the tools and the tests (the
// plug-in's build never includes this header).
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "adt/text.h"

namespace vantor {

inline std::string std_string(StrView text) { return std::string(text.data(), text.size()); }

inline std::ostream& operator<<(std::ostream& out, StrView text) {
  return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
inline std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

}  // namespace vantor
