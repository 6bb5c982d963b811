// The one growable array of the core.
//
// Every user of the plug-in compiles the core, and each element type of a standard vector
// instantiates some fifty functions (allocator traits, relocation helpers, iterator wrappers)
// that are compiled anew for every type. `Vec` has the few members the core uses, iterators are
// plain pointers, and growing is one function for every element type moved by its bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <initializer_list>
#include <new>

#include "adt/check.h"
#include "adt/move.h"

#if defined(_MSC_VER) && !defined(__clang__)
#define VANTOR_NOINLINE __declspec(noinline)
#else
#define VANTOR_NOINLINE __attribute__((noinline))
#endif

namespace vantor {

// Whether an element may be moved to a new place by copying its bytes, leaving nothing to
// destroy at the old place: true for types that say so (`TokenTree`, which points only to
// what it shares, never into itself) and for trivially copyable ones.
template <class T>
inline constexpr bool relocatable_by_bytes = __is_trivially_copyable(T);

namespace vec_detail {
// Out of line, so that every element type shares one allocation path. `allocate` never returns
// null: out of memory ends the process.
void* allocate(size_t bytes);
void deallocate(void* block);

// Whether `p` points into the `bytes` bytes from `first`. Compared as integers, since the order
// of pointers into different objects is unspecified (one unsigned comparison: below `first`
// the difference wraps around to a large number).
inline bool points_into(const void* p, const void* first, size_t bytes) {
  return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(first) < bytes;
}

// The growth of every element type moved by its bytes, one function for all of them: a new block
// of `bytes` that starts with the first `used` bytes of `block` (null when nothing was
// allocated), which it frees. Never null.
void* reallocate(void* block, size_t used, size_t bytes);
}  // namespace vec_detail

template <class T>
class Vec {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  Vec() = default;
  Vec(std::initializer_list<T> items) { append(items.begin(), items.end()); }
  Vec(const T* first, const T* last) { append(first, last); }
  Vec(const Vec& other) { append(other.begin(), other.end()); }
  Vec(Vec&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  Vec& operator=(const Vec& other) {
    if (this != &other) {
      clear();
      append(other.begin(), other.end());
    }
    return *this;
  }
  Vec& operator=(Vec&& other) noexcept {
    if (this != &other) {
      free_all();
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.data_ = nullptr;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }
  ~Vec() { free_all(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) {
    VANTOR_ASSERT(i < size_);
    return data_[i];
  }
  const T& operator[](size_t i) const {
    VANTOR_ASSERT(i < size_);
    return data_[i];
  }
  T& front() {
    VANTOR_ASSERT(size_ > 0);
    return data_[0];
  }
  const T& front() const {
    VANTOR_ASSERT(size_ > 0);
    return data_[0];
  }
  T& back() {
    VANTOR_ASSERT(size_ > 0);
    return data_[size_ - 1];
  }
  const T& back() const {
    VANTOR_ASSERT(size_ > 0);
    return data_[size_ - 1];
  }

  void reserve(size_t n) {
    if (n > capacity_) grow(n);
  }
  void push_back(const T& value) {
    if (size_ == capacity_) return push_back_growing(T(value));  // `value` may live in here
    ::new (static_cast<void*>(data_ + size_)) T(value);
    ++size_;
  }
  void push_back(T&& value) {
    if (size_ == capacity_) return push_back_growing(static_cast<T&&>(value));
    ::new (static_cast<void*>(data_ + size_)) T(static_cast<T&&>(value));
    ++size_;
  }
  // Appends a default value and returns it.
  T& push_default() {
    if (size_ == capacity_) grow(size_ + 1);
    ::new (static_cast<void*>(data_ + size_)) T();
    return data_[size_++];
  }
  // Default values appended, or elements dropped, until there are `n`.
  void resize(size_t n) {
    reserve(n);
    while (size_ < n) ::new (static_cast<void*>(data_ + size_++)) T();
    truncate(n);
  }
  void pop_back() {
    VANTOR_ASSERT(size_ > 0);
    data_[--size_].~T();
  }
  void clear() { truncate(0); }
  // Drops the elements from `n` on.
  void truncate(size_t n) {
    VANTOR_ASSERT(n <= size_);
    while (size_ > n) data_[--size_].~T();
  }
  // Appends copies of [first, last).
  void append(const T* first, const T* last) {
    VANTOR_ASSERT(first <= last);
    // `points_into`, spelt out: unoptimised, a call would cost every append.
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(first) - reinterpret_cast<uintptr_t>(data_);
    if (first != last && offset < size_ * sizeof(T)) {
      Vec copy(first, last);  // the range lies in this vector, which may move as it grows
      append(copy.begin(), copy.end());
      return;
    }
    reserve(size_ + static_cast<size_t>(last - first));
    for (; first != last; ++first) ::new (static_cast<void*>(data_ + size_++)) T(*first);
  }
  // Replaces the elements by copies of [first, last), which must not lie in this vector.
  void assign(const T* first, const T* last) {
    VANTOR_ASSERT(first == last || !vec_detail::points_into(first, data_, size_ * sizeof(T)));
    clear();
    append(first, last);
  }
  // Inserts `value` before position `at`.
  void insert_at(size_t at, T value) {
    VANTOR_ASSERT(at <= size_);
    push_back(static_cast<T&&>(value));
    for (size_t i = size_ - 1; i > at; --i) swap_elements(data_[i], data_[i - 1]);
  }
  // Removes the element at `at`, keeping the order of the rest.
  void erase_at(size_t at) {
    VANTOR_ASSERT(at < size_);
    for (size_t i = at; i + 1 < size_; ++i) data_[i] = static_cast<T&&>(data_[i + 1]);
    pop_back();
  }

 private:
  static void swap_elements(T& a, T& b) {
    T t(static_cast<T&&>(a));
    a = static_cast<T&&>(b);
    b = static_cast<T&&>(t);
  }
  // Declared inline, so that the growth of the types moved by their bytes is a call of the one
  // function that they all share; only the types that need their move constructors compile a
  // growth of their own.
  void grow(size_t need) {
    VANTOR_ASSERT(need <= static_cast<size_t>(-1) / sizeof(T));  // else the byte count wraps
    size_t capacity = capacity_ < 4 ? 4 : capacity_ * 2;
    if (capacity < need) capacity = need;
    if constexpr (relocatable_by_bytes<T>) {
      data_ =
          static_cast<T*>(vec_detail::reallocate(data_, size_ * sizeof(T), capacity * sizeof(T)));
    } else {
      T* moved = static_cast<T*>(vec_detail::allocate(capacity * sizeof(T)));
      for (size_t i = 0; i < size_; ++i) {
        ::new (static_cast<void*>(moved + i)) T(static_cast<T&&>(data_[i]));
        data_[i].~T();
      }
      if (data_ != nullptr) vec_detail::deallocate(data_);
      data_ = moved;
    }
    capacity_ = capacity;
  }
  // The rare path of `push_back`, out of line so that the common one saves no registers.
  VANTOR_NOINLINE void push_back_growing(T value) {
    grow(size_ + 1);
    ::new (static_cast<void*>(data_ + size_)) T(static_cast<T&&>(value));
    ++size_;
  }
  void free_all() {
    if (data_ == nullptr) return;  // empty or moved from: nothing to free
    truncate(0);
    vec_detail::deallocate(data_);
    data_ = nullptr;
    capacity_ = 0;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A vector points to its block and never into itself.
template <class T>
inline constexpr bool relocatable_by_bytes<Vec<T>> = true;

// A borrowed run of elements.
template <class T>
struct Slice {
  const T* items = nullptr;
  size_t count = 0;

  Slice() = default;
  Slice(const T* first, size_t n) : items(first), count(n) {}
  Slice(const Vec<T>& all) : items(all.data()), count(all.size()) {}  // NOLINT: implicit
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  const T* data() const { return items; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }
  const T& operator[](size_t i) const {
    VANTOR_ASSERT(i < count);
    return items[i];
  }
  const T& front() const {
    VANTOR_ASSERT(count > 0);
    return items[0];
  }
  const T& back() const {
    VANTOR_ASSERT(count > 0);
    return items[count - 1];
  }
  Slice subspan(size_t at, size_t n) const {
    VANTOR_ASSERT(at <= count && n <= count - at);
    return Slice(items + at, n);
  }
};

}  // namespace vantor
