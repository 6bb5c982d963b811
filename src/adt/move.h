// `move` and `declval` of the core, instead of the standard's: `<utility>` costs each unit of
// the plug-in's build about 130M compiler instructions to read (3% of its compile), and the
// core needs nothing else from it.
#pragma once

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
[[nodiscard]] constexpr typename without_reference<T>::type&& move(T&& value) noexcept {
  return static_cast<typename without_reference<T>::type&&>(value);
}

// Only for unevaluated operands (`decltype`), as `std::declval`.
template <class T>
T&& declval() noexcept;

}  // namespace vantor
