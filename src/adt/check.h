// `VANTOR_ASSERT(condition)`: a check of a bound or an invariant of the containers, on where
// `VANTOR_CHECKS` is defined (the tests', sanitizers', fuzz targets' and tools' builds) and
// compiled to nothing elsewhere (the plug-in's build, which thus reads no header for it). A
// failed check prints the file, the line and the condition to stderr and aborts: an index past
// the size but inside the capacity is invisible to the address sanitizer.
#pragma once

#if defined(VANTOR_CHECKS)

#include <stdio.h>
#include <stdlib.h>

namespace vantor::check_detail {
[[noreturn]] inline void fail(const char* file, int line, const char* condition) {
  fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  abort();
}
}  // namespace vantor::check_detail

#define VANTOR_ASSERT(condition)      \
  ((condition) ? static_cast<void>(0) \
               : ::vantor::check_detail::fail(__FILE__, __LINE__, #condition))

#else

#define VANTOR_ASSERT(condition) static_cast<void>(0)

#endif
