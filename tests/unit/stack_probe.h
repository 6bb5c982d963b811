// Measures how much machine stack a piece of code uses: it runs the code on a new thread with a
// stack of `stack_size` bytes, fills the part of that stack below the running frame with a known
// byte, runs the code and finds the deepest byte that changed. The thread's own stack is
// painted rather than a buffer handed to the thread, since not every threading library runs a
// thread on the caller's memory (mingw-w64's takes the size and ignores the address).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <stdexcept>
#include <type_traits>

namespace vantor::testing {

namespace stack_probe_detail {

constexpr unsigned char paint = 0xA5;
// Left unpainted just below the probe's frame: room for that frame's own spills.
constexpr size_t headroom = size_t{4} << 10;

template <class Fn>
struct Job {
  Fn* code;
  size_t depth;  // bytes painted below the headroom
  size_t used = 0;
  bool overflowed = false;
};

// Runs as the thread's start routine, so that the frames of the code start just below its own
// frame. The stack grows down: untouched bytes stay at the low end of the painted range.
template <class Fn>
void* run_painted(void* arg) {
  Job<Fn>& job = *static_cast<Job<Fn>*>(arg);
  volatile unsigned char* top =
      static_cast<volatile unsigned char*>(__builtin_frame_address(0)) - headroom;
  volatile unsigned char* bottom = top - job.depth;
  for (volatile unsigned char* p = bottom; p < top; ++p) *p = paint;
  (*job.code)();
  volatile unsigned char* deepest = bottom;
  while (deepest < top && *deepest == paint) ++deepest;
  job.used = headroom + static_cast<size_t>(top - deepest);
  job.overflowed = deepest == bottom;
  return nullptr;
}

}  // namespace stack_probe_detail

template <class F>
size_t stack_used(F&& f, size_t stack_size = size_t{16} << 20) {
  using Fn = std::remove_reference_t<F>;
  // Half the stack is painted; the rest leaves room for what the thread library keeps at the
  // top of a thread's stack.
  stack_probe_detail::Job<Fn> job{&f, stack_size / 2};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, &stack_probe_detail::run_painted<Fn>, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("cannot start the probe thread");
  pthread_join(thread, nullptr);
  if (job.overflowed) throw std::runtime_error("the code used more stack than the probe painted");
  return job.used;
}

}  // namespace vantor::testing
