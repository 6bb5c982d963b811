// An optional value: the few members the core uses, without the layers of base classes that
// the standard one instantiates for every element type (compiled anew by every user).
#pragma once

#include <new>

#include "adt/check.h"
#include "adt/inline.h"
#include "adt/move.h"

namespace vantor {

// The absent value, as in `Opt<int> n = none;`.
struct NoValue {};
inline constexpr NoValue none{};

// For a type copied by its bytes and destroyed by nothing, see the specialization below.
template <class T, bool trivial = __is_trivially_copyable(T) && trivially_destructible<T>>
class Opt {
 public:
  VANTOR_INLINE constexpr Opt() {}
  VANTOR_INLINE constexpr Opt(NoValue) {}  // NOLINT: implicit by design
  // NOLINTNEXTLINE: implicit by design
  VANTOR_INLINE Opt(const T& value) : value_(value), has_(true) {}
  // NOLINTNEXTLINE: implicit by design
  VANTOR_INLINE Opt(T&& value) : value_(static_cast<T&&>(value)), has_(true) {}
  Opt(const Opt& other) : has_(other.has_) {
    if (has_) ::new (&value_) T(other.value_);
  }
  Opt(Opt&& other) noexcept : has_(other.has_) {
    if (has_) ::new (&value_) T(static_cast<T&&>(other.value_));
  }
  Opt& operator=(const Opt& other) {
    if (this != &other) {
      reset();
      if (other.has_) emplace(other.value_);
    }
    return *this;
  }
  Opt& operator=(Opt&& other) noexcept {
    if (this != &other) {
      reset();
      if (other.has_) emplace(static_cast<T&&>(other.value_));
    }
    return *this;
  }
  VANTOR_INLINE constexpr ~Opt() {
    if constexpr (!trivially_destructible<T>) drop();
  }

  VANTOR_INLINE bool has_value() const { return has_; }
  VANTOR_INLINE explicit operator bool() const { return has_; }
  VANTOR_INLINE T& operator*() {
    VANTOR_ASSERT(has_);
    return value_;
  }
  VANTOR_INLINE const T& operator*() const {
    VANTOR_ASSERT(has_);
    return value_;
  }
  VANTOR_INLINE T* operator->() {
    VANTOR_ASSERT(has_);
    return &value_;
  }
  VANTOR_INLINE const T* operator->() const {
    VANTOR_ASSERT(has_);
    return &value_;
  }
  VANTOR_INLINE const T& value() const {
    VANTOR_ASSERT(has_);
    return value_;
  }
  T value_or(T fallback) const { return has_ ? value_ : fallback; }

  void reset() {
    if (has_) value_.~T();
    has_ = false;
  }
  T& emplace(const T& value) {
    reset();
    ::new (&value_) T(value);
    has_ = true;
    return value_;
  }
  T& emplace(T&& value) {
    reset();
    ::new (&value_) T(static_cast<T&&>(value));
    has_ = true;
    return value_;
  }

 private:
  void drop() {
    if (has_) value_.~T();
  }
  union {
    T value_;
  };
  bool has_ = false;
};

// The same for a type copied by its bytes and destroyed by nothing: the optional value is such
// a type too, its copies, moves and destruction the compiler's own, which compile to no
// function, where the general form's are functions of each type. Its accessors repeat the
// general form's: a storage base shared by the two costs every user's compile more
// (bench/results.md).
template <class T>
class Opt<T, true> {
 public:
  VANTOR_INLINE constexpr Opt() : none_() {}
  VANTOR_INLINE constexpr Opt(NoValue) : none_() {}  // NOLINT: implicit by design
  // NOLINTNEXTLINE: implicit by design
  VANTOR_INLINE Opt(const T& value) : value_(value), has_(true) {}

  VANTOR_INLINE bool has_value() const { return has_; }
  VANTOR_INLINE explicit operator bool() const { return has_; }
  VANTOR_INLINE T& operator*() {
    VANTOR_ASSERT(has_);
    return value_;
  }
  VANTOR_INLINE const T& operator*() const {
    VANTOR_ASSERT(has_);
    return value_;
  }
  VANTOR_INLINE T* operator->() {
    VANTOR_ASSERT(has_);
    return &value_;
  }
  VANTOR_INLINE const T* operator->() const {
    VANTOR_ASSERT(has_);
    return &value_;
  }
  VANTOR_INLINE const T& value() const {
    VANTOR_ASSERT(has_);
    return value_;
  }
  T value_or(T fallback) const { return has_ ? value_ : fallback; }

  VANTOR_INLINE void reset() { has_ = false; }
  VANTOR_INLINE T& emplace(const T& value) {
    value_ = value;
    has_ = true;
    return value_;
  }

 private:
  union {
    char none_;
    T value_;
  };
  bool has_ = false;
};

}  // namespace vantor
