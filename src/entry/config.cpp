#include "entry/config.h"

namespace vantor::entry {

Lookup<RuntimeFlavor> runtime_flavor_from_str(StrView text) {
  if (text == "current_thread") return {RuntimeFlavor::CurrentThread, {}};
  if (text == "multi_thread") return {RuntimeFlavor::MultiThread, {}};
  if (text == "single_thread") {
    return {none, "The single threaded runtime flavor is called `current_thread`."};
  }
  if (text == "basic_scheduler") {
    return {none, "The `basic_scheduler` runtime flavor has been renamed to `current_thread`."};
  }
  if (text == "threaded_scheduler") {
    return {none, "The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`."};
  }
  return {none, format("No such runtime flavor `{}`. The runtime flavors are `current_thread` and "
                       "`multi_thread`.",
                       text)};
}

Lookup<UnhandledPanic> unhandled_panic_from_str(StrView text) {
  if (text == "ignore") return {UnhandledPanic::Ignore, {}};
  if (text == "shutdown_runtime") return {UnhandledPanic::ShutdownRuntime, {}};
  return {none, format("No such unhandled panic behavior `{}`. The unhandled panic behaviors are "
                       "`ignore` and `shutdown_runtime`.",
                       text)};
}

Configuration::Configuration(bool is_test, bool rt_multi_thread)
    : multi_thread_available(rt_multi_thread),
      default_flavor(is_test ? RuntimeFlavor::CurrentThread : RuntimeFlavor::MultiThread),
      is_test(is_test) {}

StrView Configuration::macro_name() const { return is_test ? "vantor::test" : "vantor::main"; }

Result<FinalConfig> Configuration::build() && {
  const RuntimeFlavor resolved = flavor.value_or(default_flavor);
  const bool multi = resolved == RuntimeFlavor::MultiThread;
  const StrView name = macro_name();

  if (multi && !multi_thread_available) {
    return MacroError::at(
        call_site, flavor
                       ? "The runtime flavor `multi_thread` requires the `rt-multi-thread` feature."
                       : "The default runtime flavor is `multi_thread`, but the `rt-multi-thread` "
                         "feature is disabled.");
  }
  // An option that the resolved flavor does not allow: the message names the flavor it needs.
  const char* refusal = nullptr;
  Span refused_at = call_site;
  if (!multi && worker_threads) {
    refusal =
        "The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
        "`#[{}(flavor = \"multi_thread\")]`";
    refused_at = worker_threads->span;
  } else if (multi && start_paused) {
    refusal =
        "The `start_paused` option requires the `current_thread` runtime flavor. Use "
        "`#[{}(flavor = \"current_thread\")]`";
    refused_at = start_paused->span;
  } else if (multi && unhandled_panic) {
    refusal =
        "The `unhandled_panic` option requires the `current_thread` runtime flavor. Use "
        "`#[{}(flavor = \"current_thread\")]`";
    refused_at = unhandled_panic->span;
  }
  if (refusal != nullptr) return MacroError::at(refused_at, format(refusal, name));

  FinalConfig config;
  config.flavor = resolved;
  if (multi && worker_threads) config.worker_threads = worker_threads->value;
  if (!multi && start_paused) config.start_paused = start_paused->value;
  config.crate_name = vantor::move(crate_name);
  if (!multi && unhandled_panic) config.unhandled_panic = unhandled_panic->value;
  return config;
}

}  // namespace vantor::entry
