// The out-of-line part of the vectors: every allocation of the core goes through here, and so
// does what a vector does to its elements by their bytes, whatever their type.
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

size_t vec_detail::grown_capacity(const VecBase& v, size_t need, size_t element) {
  VANTOR_ASSERT(need <= static_cast<size_t>(-1) / element);  // else the byte count wraps
  size_t capacity = v.capacity_ < 4 ? 4 : v.capacity_ * 2;
  return capacity < need ? need : capacity;
}

void vec_detail::grow_by_bytes(VecBase& v, size_t need, size_t element) {
  const size_t capacity = grown_capacity(v, need, element);
  void* moved = allocate(capacity * element);
  if (v.size_ > 0) std::memcpy(moved, v.data_, v.size_ * element);
  if (v.data_ != nullptr) std::free(v.data_);
  v.data_ = moved;
  v.capacity_ = capacity;
}

void vec_detail::reserve_bytes(VecBase& v, size_t n, size_t element) {
  if (n > v.capacity_) grow_by_bytes(v, n, element);
}

const void* vec_detail::grow_keeping(VecBase& v, const void* item, size_t element) {
  const size_t used = v.size_ * element;
  if (!points_into(item, v.data_, used)) {
    grow_by_bytes(v, v.size_ + 1, element);
    return item;
  }
  const size_t offset =
      static_cast<size_t>(static_cast<const char*>(item) - static_cast<char*>(v.data_));
  grow_by_bytes(v, v.size_ + 1, element);
  return static_cast<char*>(v.data_) + offset;
}

void vec_detail::append_bytes(VecBase& v, const void* first, size_t count, size_t element) {
  if (count == 0) return;
  const size_t used = v.size_ * element;
  if (v.size_ + count > v.capacity_) {
    // A range in this vector moves with the block; it ends before the bytes appended to.
    const bool inside = points_into(first, v.data_, used);
    const size_t offset =
        inside ? static_cast<size_t>(static_cast<const char*>(first) - static_cast<char*>(v.data_))
               : 0;
    grow_by_bytes(v, v.size_ + count, element);
    if (inside) first = static_cast<char*>(v.data_) + offset;
  }
  std::memcpy(static_cast<char*>(v.data_) + used, first, count * element);
  v.size_ += count;
}

void* vec_detail::open_gap(VecBase& v, size_t at, size_t element) {
  if (v.size_ == v.capacity_) grow_by_bytes(v, v.size_ + 1, element);
  char* gap = static_cast<char*>(v.data_) + at * element;
  std::memmove(gap + element, gap, (v.size_ - at) * element);
  ++v.size_;
  return gap;
}

vec_detail::VecBase::VecBase(VecBase&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

void vec_detail::take_block(VecBase& to, VecBase& from) {
  if (&to == &from) return;
  if (to.data_ != nullptr) std::free(to.data_);
  to.data_ = from.data_;
  to.size_ = from.size_;
  to.capacity_ = from.capacity_;
  from.data_ = nullptr;
  from.size_ = from.capacity_ = 0;
}

void vec_detail::free_block(VecBase& v) {
  if (v.data_ != nullptr) std::free(v.data_);
}

void vec_detail::push_bytes(VecBase& v, const void* item, size_t element) {
  if (v.size_ == v.capacity_) item = grow_keeping(v, item, element);
  std::memcpy(static_cast<char*>(v.data_) + v.size_ * element, item, element);
  ++v.size_;
}

}  // namespace vantor
