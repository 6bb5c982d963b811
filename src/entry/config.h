// The runtime configuration of an entry-point attribute: the record that the attribute's
// arguments fill, its validation against the flavor, and the validated result.
#pragma once

#include <cstdint>

#include "adt/opt.h"
#include "adt/text.h"
#include "diagnostics/error.h"
#include "syntax/literal.h"
#include "syntax/path.h"

namespace vantor::entry {

enum class RuntimeFlavor : uint8_t { CurrentThread, MultiThread };
enum class UnhandledPanic : uint8_t { Ignore, ShutdownRuntime };

// The validated configuration that the expansion reads. A present `start_paused` or
// `unhandled_panic` implies `CurrentThread`; a present `worker_threads` implies `MultiThread`.
struct FinalConfig {
  RuntimeFlavor flavor = RuntimeFlavor::CurrentThread;
  Opt<uint64_t> worker_threads;
  Opt<bool> start_paused;
  // The `crate` path's tokens, which carry the span of its string; empty when not given (a path
  // has at least one token).
  TokenStream crate_name;
  Opt<UnhandledPanic> unhandled_panic;
};

// What the front ends expand with after an error: current-thread, no option set. It has a type
// of its own that converts to the configuration, because a configuration holds a path and so
// cannot be a compile-time constant.
struct FallbackConfig {
  operator FinalConfig() const { return FinalConfig{}; }  // NOLINT: implicit by design
};
inline constexpr FallbackConfig FALLBACK_CONFIG{};

template <class T>
struct SpannedValue {
  T value;
  Span span;  // the span of the value literal
};

// The configuration under construction, filled by the setters from the attribute's arguments.
// Each optional field is set at most once; a failed setter leaves the record unchanged.
class Configuration {
 public:
  Configuration(bool is_test, bool rt_multi_thread);

  // "vantor::test" or "vantor::main": the attribute as the messages name it.
  StrView macro_name() const;

  // Each takes the value literal and its span; the errors sit at that span.
  Status set_flavor(const syntax::Lit& lit, Span span);
  Status set_worker_threads(const syntax::Lit& lit, Span span);
  Status set_start_paused(const syntax::Lit& lit, Span span);
  Status set_crate_name(const syntax::Lit& lit, Span span);
  Status set_unhandled_panic(const syntax::Lit& lit, Span span);

  // Resolves the flavor and checks every option against it and against the availability of
  // the multi-thread scheduler, into `config`, which is left as it was on an error. The crate
  // path moves into it.
  Status build(FinalConfig& config) &&;

  bool multi_thread_available;
  RuntimeFlavor default_flavor;
  bool is_test;
  Opt<RuntimeFlavor> flavor;
  Opt<SpannedValue<uint64_t>> worker_threads;
  Opt<SpannedValue<bool>> start_paused;
  TokenStream crate_name;  // empty: not set
  Opt<SpannedValue<UnhandledPanic>> unhandled_panic;
};

}  // namespace vantor::entry
