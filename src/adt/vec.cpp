// The out-of-line part of the vectors: every allocation of the core goes through here.
#include "adt/vec.h"

#include <cstdlib>
#include <cstring>

namespace vantor {

// The core allocates through here alone. Running out of memory ends the process, as it does for
// the compiler's own allocations: the core has no exceptions to unwind with.
void* vec_detail::allocate(size_t bytes) {
  void* block = std::malloc(bytes != 0 ? bytes : 1);
  if (block == nullptr) std::abort();
  return block;
}
void vec_detail::deallocate(void* block) { std::free(block); }

// As `allocate` and `deallocate`, called straight: lists grow often.
void* vec_detail::reallocate(void* block, size_t used, size_t bytes) {
  void* moved = std::malloc(bytes != 0 ? bytes : 1);
  if (moved == nullptr) std::abort();
  if (used > 0) std::memcpy(moved, block, used);
  if (block != nullptr) std::free(block);
  return moved;
}

}  // namespace vantor
