// The one growable array of the core.
//
// Every user of the plug-in compiles the core, and a standard vector instantiates many functions
// for each element type (allocator traits, relocation helpers, iterator wrappers). `Vec` has the
// few members the core uses, iterators are plain pointers, and what does not depend on the
// element type but for its size is compiled once, in adt/vec.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <initializer_list>
#include <new>

#include "adt/check.h"
#include "adt/inline.h"
#include "adt/move.h"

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
VANTOR_INLINE bool points_into(const void* p, const void* first, size_t bytes) {
  return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(first) < bytes;
}

// The untyped part of every vector: its block, and its size and capacity in elements. What does
// not depend on the element type beyond its size is done here once, out of line, for all of
// them; `Vec<T>` adds the types and the constructions and destructions of its elements.
class VecBase {
 protected:
  VANTOR_INLINE VecBase() : data_(nullptr), size_(0), capacity_(0) {}
  VecBase(VecBase&& other) noexcept;
  VecBase(const VecBase&) = delete;
  VecBase& operator=(const VecBase&) = delete;

  void* data_;
  size_t size_;
  size_t capacity_;

  // The capacity to grow to so that at least `need` elements of `element` bytes fit.
  friend size_t grown_capacity(const VecBase& v, size_t need, size_t element);
  // For the elements moved by their bytes: room for at least `need` of them, by growing, and
  // room for `n` of them, growing only if there is not.
  friend void grow_by_bytes(VecBase& v, size_t need, size_t element);
  friend void reserve_bytes(VecBase& v, size_t n, size_t element);
  // Room for one more element moved by its bytes; returns where `item` is now, which moved
  // with the block if it was in it.
  friend const void* grow_keeping(VecBase& v, const void* item, size_t element);
  // Appends `count` elements copied by their bytes from `first`, which may lie in the vector.
  friend void append_bytes(VecBase& v, const void* first, size_t count, size_t element);
  // One more element, a gap at `at` that the elements after it leave by their bytes; returns
  // the gap, for the caller to construct the element in.
  friend void* open_gap(VecBase& v, size_t at, size_t element);
  // Closes the gap of the destroyed element at `at` with the elements after it, by their bytes.
  friend void close_gap(VecBase& v, size_t at, size_t element);
  // Frees the block of `to`, whose elements are destroyed, and gives it the block of `from`.
  friend void take_block(VecBase& to, VecBase& from);
  // Frees the block, whose elements are destroyed.
  friend void free_block(VecBase& v);
  // Appends the `element` bytes at `item`, which may lie in the vector.
  friend void push_bytes(VecBase& v, const void* item, size_t element);
};
size_t grown_capacity(const VecBase& v, size_t need, size_t element);
void grow_by_bytes(VecBase& v, size_t need, size_t element);
void reserve_bytes(VecBase& v, size_t n, size_t element);
const void* grow_keeping(VecBase& v, const void* item, size_t element);
void append_bytes(VecBase& v, const void* first, size_t count, size_t element);
void* open_gap(VecBase& v, size_t at, size_t element);
// Inline: the plug-in erases from no list, so only the tests and tools compile it.
inline void close_gap(VecBase& v, size_t at, size_t element) {
  char* gap = static_cast<char*>(v.data_) + at * element;
  memmove(gap, gap + element, (v.size_ - at - 1) * element);
  --v.size_;
}
void take_block(VecBase& to, VecBase& from);
void free_block(VecBase& v);
void push_bytes(VecBase& v, const void* item, size_t element);
}  // namespace vec_detail

// The members that only read a field or forward to the untyped part are inlined; the others are
// functions of their own type that do what needs the type (constructing, moving and destroying
// elements) and leave the rest to the untyped part, not to a chain of other members.
template <class T>
class Vec : private vec_detail::VecBase {
  static constexpr bool by_bytes = relocatable_by_bytes<T>;
  static constexpr bool copied_by_bytes = __is_trivially_copyable(T);
  static constexpr bool dropped_free = trivially_destructible<T>;

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  VANTOR_INLINE Vec() {}
  Vec(std::initializer_list<T> items) { append(items.begin(), items.end()); }
  Vec(const T* first, const T* last) { append(first, last); }
  VANTOR_INLINE Vec(const Vec& other) : VecBase() {
    if constexpr (copied_by_bytes)
      vec_detail::append_bytes(*this, other.data_, other.size_, sizeof(T));
    else
      append_copies(static_cast<const T*>(other.data_),
                    static_cast<const T*>(other.data_) + other.size_);
  }
  VANTOR_INLINE Vec(Vec&& other) noexcept : VecBase(static_cast<VecBase&&>(other)) {}
  Vec& operator=(const Vec& other) {
    if (this != &other) {
      clear();
      append(other.begin(), other.end());
    }
    return *this;
  }
  VANTOR_INLINE Vec& operator=(Vec&& other) noexcept {
    if constexpr (dropped_free)
      vec_detail::take_block(*this, other);
    else
      take_elements(other);
    return *this;
  }
  VANTOR_INLINE ~Vec() {
    if constexpr (dropped_free)
      vec_detail::free_block(*this);
    else
      drop_all();
  }

  VANTOR_INLINE size_t size() const { return size_; }
  VANTOR_INLINE bool empty() const { return size_ == 0; }
  VANTOR_INLINE T* data() { return static_cast<T*>(data_); }
  VANTOR_INLINE const T* data() const { return static_cast<const T*>(data_); }
  VANTOR_INLINE T* begin() { return static_cast<T*>(data_); }
  VANTOR_INLINE T* end() { return static_cast<T*>(data_) + size_; }
  VANTOR_INLINE const T* begin() const { return static_cast<const T*>(data_); }
  VANTOR_INLINE const T* end() const { return static_cast<const T*>(data_) + size_; }
  VANTOR_INLINE T& operator[](size_t i) {
    VANTOR_ASSERT(i < size_);
    return static_cast<T*>(data_)[i];
  }
  VANTOR_INLINE const T& operator[](size_t i) const {
    VANTOR_ASSERT(i < size_);
    return static_cast<const T*>(data_)[i];
  }
  VANTOR_INLINE T& front() {
    VANTOR_ASSERT(size_ > 0);
    return *static_cast<T*>(data_);
  }
  VANTOR_INLINE const T& front() const {
    VANTOR_ASSERT(size_ > 0);
    return *static_cast<const T*>(data_);
  }
  VANTOR_INLINE T& back() {
    VANTOR_ASSERT(size_ > 0);
    return static_cast<T*>(data_)[size_ - 1];
  }
  VANTOR_INLINE const T& back() const {
    VANTOR_ASSERT(size_ > 0);
    return static_cast<const T*>(data_)[size_ - 1];
  }

  VANTOR_INLINE void reserve(size_t n) {
    if constexpr (by_bytes)
      vec_detail::reserve_bytes(*this, n, sizeof(T));
    else if (n > capacity_)
      grow_by_moves(n);
  }
  VANTOR_INLINE void push_back(const T& value) {
    if constexpr (copied_by_bytes)
      vec_detail::push_bytes(*this, &value, sizeof(T));
    else
      push_copy(value);
  }
  VANTOR_INLINE void push_back(T&& value) {
    if constexpr (copied_by_bytes)
      vec_detail::push_bytes(*this, &value, sizeof(T));
    else
      push_moved(static_cast<T&&>(value));
  }
  // Room for one more element at the end, already counted: the caller constructs the element
  // there at once (a builder's result placed directly, with no temporary to move and destroy).
  // The list may move first, so what the element is made from must not be in it.
  T* push_slot() {
    if (size_ == capacity_) grow(size_ + 1);
    return data() + size_++;
  }
  // Appends a default value and returns it.
  T& push_default() {
    if (size_ == capacity_) grow(size_ + 1);
    ::new (static_cast<void*>(data() + size_)) T();
    return data()[size_++];
  }
  // Default values appended, or elements dropped, until there are `n`.
  void resize(size_t n) {
    if (n > capacity_) grow(n);
    while (size_ < n) ::new (static_cast<void*>(data() + size_++)) T();
    truncate(n);
  }
  VANTOR_INLINE void pop_back() {
    VANTOR_ASSERT(size_ > 0);
    --size_;
    if constexpr (!dropped_free) static_cast<T*>(data_)[size_].~T();
  }
  VANTOR_INLINE void clear() {
    if constexpr (dropped_free)
      size_ = 0;
    else
      drop_from(0);
  }
  // Drops the elements from `n` on.
  VANTOR_INLINE void truncate(size_t n) {
    VANTOR_ASSERT(n <= size_);
    if constexpr (dropped_free)
      size_ = n;
    else
      drop_from(n);
  }
  // Appends copies of [first, last).
  VANTOR_INLINE void append(const T* first, const T* last) {
    VANTOR_ASSERT(first <= last);
    if constexpr (copied_by_bytes)
      vec_detail::append_bytes(*this, first, static_cast<size_t>(last - first), sizeof(T));
    else
      append_copies(first, last);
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
    if constexpr (by_bytes) {
      ::new (vec_detail::open_gap(*this, at, sizeof(T))) T(static_cast<T&&>(value));
    } else {
      push_back(static_cast<T&&>(value));
      for (size_t i = size_ - 1; i > at; --i) {
        T t(static_cast<T&&>(data()[i]));
        data()[i] = static_cast<T&&>(data()[i - 1]);
        data()[i - 1] = static_cast<T&&>(t);
      }
    }
  }
  // Removes the element at `at`, keeping the order of the rest.
  void erase_at(size_t at) {
    VANTOR_ASSERT(at < size_);
    if constexpr (by_bytes) {
      data()[at].~T();
      vec_detail::close_gap(*this, at, sizeof(T));
    } else {
      for (size_t i = at; i + 1 < size_; ++i) data()[i] = static_cast<T&&>(data()[i + 1]);
      pop_back();
    }
  }

 private:
  // Room for at least `need` elements: the one growth function of all the types moved by their
  // bytes, or, for the others, a growth of their own by moves.
  VANTOR_INLINE void grow(size_t need) {
    if constexpr (by_bytes)
      vec_detail::grow_by_bytes(*this, need, sizeof(T));
    else
      grow_by_moves(need);
  }
  void grow_by_moves(size_t need) {
    const size_t capacity = vec_detail::grown_capacity(*this, need, sizeof(T));
    T* moved = static_cast<T*>(vec_detail::allocate(capacity * sizeof(T)));
    for (size_t i = 0; i < size_; ++i) {
      ::new (static_cast<void*>(moved + i)) T(static_cast<T&&>(data()[i]));
      data()[i].~T();
    }
    if (data_ != nullptr) vec_detail::deallocate(data_);
    data_ = moved;
    capacity_ = capacity;
  }
  // `value` may live in here: it moves with the block, or is taken out before the growth.
  void push_copy(const T& value) {
    if constexpr (by_bytes) {
      const T* from = &value;
      if (size_ == capacity_)
        from = static_cast<const T*>(vec_detail::grow_keeping(*this, from, sizeof(T)));
      ::new (static_cast<void*>(data() + size_)) T(*from);
    } else if (size_ == capacity_) {
      T copy(value);
      grow(size_ + 1);
      ::new (static_cast<void*>(data() + size_)) T(static_cast<T&&>(copy));
    } else {
      ::new (static_cast<void*>(data() + size_)) T(value);
    }
    ++size_;
  }
  void push_moved(T&& value) {
    if constexpr (by_bytes) {
      T* from = &value;
      if (size_ == capacity_)
        from = static_cast<T*>(const_cast<void*>(vec_detail::grow_keeping(*this, from, sizeof(T))));
      ::new (static_cast<void*>(data() + size_)) T(static_cast<T&&>(*from));
    } else if (size_ == capacity_) {
      T moved(static_cast<T&&>(value));
      grow(size_ + 1);
      ::new (static_cast<void*>(data() + size_)) T(static_cast<T&&>(moved));
    } else {
      ::new (static_cast<void*>(data() + size_)) T(static_cast<T&&>(value));
    }
    ++size_;
  }
  void drop_all() {
    if (data_ == nullptr) return;  // empty or moved from: nothing to free
    drop_from(0);
    vec_detail::free_block(*this);
  }
  void take_elements(Vec& other) {
    if (this == &other) return;
    drop_from(0);
    vec_detail::take_block(*this, other);
  }
  void drop_from(size_t n) {
    while (size_ > n) data()[--size_].~T();
  }
  void append_copies(const T* first, const T* last) {
    if (first != last && vec_detail::points_into(first, data_, size_ * sizeof(T))) {
      Vec copy(first, last);  // the range lies in this vector, which may move as it grows
      append_copies(copy.begin(), copy.end());
      return;
    }
    const size_t n = static_cast<size_t>(last - first);
    if (size_ + n > capacity_) grow(size_ + n);
    for (; first != last; ++first) ::new (static_cast<void*>(data() + size_++)) T(*first);
  }
};

// A vector points to its block and never into itself.
template <class T>
inline constexpr bool relocatable_by_bytes<Vec<T>> = true;

// A borrowed run of elements.
template <class T>
struct Slice {
  const T* items = nullptr;
  size_t count = 0;

  VANTOR_INLINE Slice() {}
  VANTOR_INLINE Slice(const T* first, size_t n) : items(first), count(n) {}
  VANTOR_INLINE Slice(const Vec<T>& all)
      : items(all.data()), count(all.size()) {}  // NOLINT: implicit
  VANTOR_INLINE size_t size() const { return count; }
  VANTOR_INLINE bool empty() const { return count == 0; }
  VANTOR_INLINE const T* data() const { return items; }
  VANTOR_INLINE const T* begin() const { return items; }
  VANTOR_INLINE const T* end() const { return items + count; }
  VANTOR_INLINE const T& operator[](size_t i) const {
    VANTOR_ASSERT(i < count);
    return items[i];
  }
  VANTOR_INLINE const T& front() const {
    VANTOR_ASSERT(count > 0);
    return items[0];
  }
  VANTOR_INLINE const T& back() const {
    VANTOR_ASSERT(count > 0);
    return items[count - 1];
  }
  VANTOR_INLINE Slice subspan(size_t at, size_t n) const {
    VANTOR_ASSERT(at <= count && n <= count - at);
    return Slice(items + at, n);
  }
};

}  // namespace vantor
