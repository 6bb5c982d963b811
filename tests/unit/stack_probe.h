// Measures how much machine stack a piece of code uses: it runs the code on a thread whose
// stack is a buffer filled with a known byte, then finds the deepest byte that changed.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace vantor::testing {

template <class F>
size_t stack_used(F&& f, size_t stack_size = size_t{16} << 20) {
  constexpr unsigned char paint = 0xA5;
  void* stack = std::aligned_alloc(4096, stack_size);
  if (stack == nullptr) throw std::runtime_error("no memory for the probe stack");
  std::memset(stack, paint, stack_size);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, stack_size);
  using Fn = std::remove_reference_t<F>;
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        (*static_cast<Fn*>(arg))();
        return nullptr;
      },
      &f);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::free(stack);
    throw std::runtime_error("cannot start the probe thread");
  }
  pthread_join(thread, nullptr);
  // The stack grows down: untouched bytes are at the low end.
  const unsigned char* bytes = static_cast<const unsigned char*>(stack);
  size_t untouched = 0;
  while (untouched < stack_size && bytes[untouched] == paint) ++untouched;
  std::free(stack);
  return stack_size - untouched;
}

}  // namespace vantor::testing
