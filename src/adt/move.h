// `move` and `declval` of the core, instead of the standard's, and the one type trait the
// containers ask: the core needs nothing else from `<utility>` and `<type_traits>`, which every
// unit of the plug-in's build would otherwise read.
#pragma once

#include "adt/inline.h"

namespace vantor {

template <class T>
struct without_reference {
  using type = T;
};
template <class T>
struct without_reference<T&> {
  using type = T;
};
template <class T>
struct without_reference<T&&> {
  using type = T;
};

// What `std::move` is: a cast to an rvalue reference.
template <class T>
[[nodiscard]] VANTOR_INLINE constexpr typename without_reference<T>::type&& move(
    T&& value) noexcept {
  return static_cast<typename without_reference<T>::type&&>(value);
}

// Whether destroying a `T` does nothing, so that a container of them skips the destruction.
#if defined(__clang__) || defined(_MSC_VER)
template <class T>
inline constexpr bool trivially_destructible = __is_trivially_destructible(T);
#else
template <class T>
inline constexpr bool trivially_destructible = __has_trivial_destructor(T);
#endif

// Only for unevaluated operands (`decltype`), as `std::declval`.
template <class T>
T&& declval() noexcept;

}  // namespace vantor
