//@ edition: 2021 2024
//@ mode: run
// Each option set reaches the runtime builder as the attribute was given it: every function
// below reports the settings of the runtime that ran its body.
use vantor::runtime::{last_config, Config, Flavor, UnhandledPanic};

// `crate = "..."` may name the runtime under another path.
use vantor as renamed;

#[vantor::main(flavor = "multi_thread", worker_threads = 3)]
async fn three_workers() -> Config {
    last_config().unwrap()
}

#[vantor::main(WORKER_THREADS = 0x10)]
async fn sixteen_workers_by_default_flavor() -> Config {
    last_config().unwrap()
}

#[vantor::main(flavor = "current_thread", start_paused = false, unhandled_panic = "ignore")]
async fn not_paused_ignoring_panics() -> Config {
    last_config().unwrap()
}

#[vantor::main(unhandled_panic = "shutdown_runtime", start_paused = true, flavor = "current_thread")]
async fn paused_shutting_down() -> Config {
    last_config().unwrap()
}

#[vantor::main(crate = "renamed", flavor = "current_thread")]
async fn through_renamed_path() -> Config {
    last_config().unwrap()
}

#[vantor::main(crate = "::vantor")]
async fn through_absolute_path() -> Config {
    last_config().unwrap()
}

// A value handed in by `macro_rules!` arrives wrapped in an invisible group.
macro_rules! workers_from_a_fragment {
    ($last:ident, $first:ident, $n:literal) => {
        #[vantor::main(worker_threads = $n)]
        async fn $last() -> Config {
            last_config().unwrap()
        }

        #[vantor::main(worker_threads = $n, flavor = "multi_thread")]
        async fn $first() -> Config {
            last_config().unwrap()
        }
    };
}
workers_from_a_fragment!(fragment_as_last_value, fragment_before_another_item, 5);

fn config(flavor: Flavor, workers: Option<usize>, paused: Option<bool>, panic: Option<UnhandledPanic>) -> Config {
    Config { flavor, worker_threads: workers, start_paused: paused, unhandled_panic: panic, enable_all: true }
}

#[vantor::main]
async fn main() {
    assert_eq!(last_config().unwrap(), config(Flavor::MultiThread, None, None, None));
    assert_eq!(three_workers(), config(Flavor::MultiThread, Some(3), None, None));
    assert_eq!(sixteen_workers_by_default_flavor(), config(Flavor::MultiThread, Some(16), None, None));
    assert_eq!(
        not_paused_ignoring_panics(),
        config(Flavor::CurrentThread, None, Some(false), Some(UnhandledPanic::Ignore))
    );
    assert_eq!(
        paused_shutting_down(),
        config(Flavor::CurrentThread, None, Some(true), Some(UnhandledPanic::ShutdownRuntime))
    );
    assert_eq!(through_renamed_path(), config(Flavor::CurrentThread, None, None, None));
    assert_eq!(through_absolute_path(), config(Flavor::MultiThread, None, None, None));
    assert_eq!(fragment_as_last_value(), config(Flavor::MultiThread, Some(5), None, None));
    assert_eq!(fragment_before_another_item(), config(Flavor::MultiThread, Some(5), None, None));
}
