#include "entry/config.h"

namespace vantor::entry {

// Inside the initialisers `is_test` means the parameter. That matters for `default_flavor`, which
// is declared, and so initialised, before the member `is_test`.
Configuration::Configuration(bool is_test, bool rt_multi_thread)
    : multi_thread_available(rt_multi_thread),
      default_flavor(is_test ? RuntimeFlavor::CurrentThread : RuntimeFlavor::MultiThread),
      is_test(is_test) {}

StrView Configuration::macro_name() const { return is_test ? "vantor::test" : "vantor::main"; }

Status Configuration::build(FinalConfig& config) && {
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

  config.flavor = resolved;
  if (multi && worker_threads) config.worker_threads = worker_threads->value;
  if (!multi && start_paused) config.start_paused = start_paused->value;
  config.crate_name = vantor::move(crate_name);
  if (!multi && unhandled_panic) config.unhandled_panic = unhandled_panic->value;
  return {};
}

}  // namespace vantor::entry
