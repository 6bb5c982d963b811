//! The runtime: a builder for the two flavors and a minimal executor that blocks on a future.
//!
//! This is the small runtime that the entry-point attributes expand to. `Runtime::block_on`
//! polls the future on the calling thread and parks that thread until the future's waker is
//! woken. The multi-thread flavor is accepted and recorded, but its future also runs on the
//! calling thread: no worker threads are spawned.
//!
//! Each built runtime records what its builder was asked for. [`last_config`] hands that record
//! back to the thread that built the runtime, so that a program or test can check which options
//! an attribute chose. It exists for testing and is not part of the runtime's working.

use std::cell::RefCell;
use std::future::Future;
use std::pin::pin;
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};
use std::thread::{self, Thread};

/// Which scheduler a runtime was built with (test-only inspection, see [`last_config`]).
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Flavor {
    /// Built by [`Builder::new_current_thread`].
    CurrentThread,
    /// Built by `Builder::new_multi_thread` (feature `rt-multi-thread`).
    MultiThread,
}

/// What a runtime does when a task panics and nothing handles the panic.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum UnhandledPanic {
    /// The panic is ignored and the runtime keeps running.
    Ignore,
    /// The runtime shuts down.
    ShutdownRuntime,
}

/// The settings a runtime was built with, as its builder was asked for them (test-only
/// inspection, see [`last_config`]). Options that were never set are `None`.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Config {
    pub flavor: Flavor,
    pub worker_threads: Option<usize>,
    pub start_paused: Option<bool>,
    pub unhandled_panic: Option<UnhandledPanic>,
    pub enable_all: bool,
}

thread_local! {
    static LAST_CONFIG: RefCell<Option<Config>> = const { RefCell::new(None) };
}

/// Test-only inspection: the settings of the runtime most recently built on this thread, or
/// `None` if this thread has built none. Inside a function under `#[vantor::main]` or
/// `#[vantor::test]` this is the runtime that runs the function's body.
pub fn last_config() -> Option<Config> {
    LAST_CONFIG.with(|cell| cell.borrow().clone())
}

/// Builds a [`Runtime`].
#[derive(Debug, Clone)]
pub struct Builder {
    config: Config,
}

impl Builder {
    fn with_flavor(flavor: Flavor) -> Builder {
        Builder {
            config: Config {
                flavor,
                worker_threads: None,
                start_paused: None,
                unhandled_panic: None,
                enable_all: false,
            },
        }
    }

    /// A builder for a runtime that runs everything on the thread that blocks on it.
    pub fn new_current_thread() -> Builder {
        Builder::with_flavor(Flavor::CurrentThread)
    }

    /// A builder for the multi-thread runtime.
    #[cfg(feature = "rt-multi-thread")]
    pub fn new_multi_thread() -> Builder {
        Builder::with_flavor(Flavor::MultiThread)
    }

    /// Sets the number of worker threads.
    ///
    /// # Panics
    ///
    /// If `count` is 0.
    pub fn worker_threads(&mut self, count: usize) -> &mut Self {
        assert!(count > 0, "worker_threads must be at least 1");
        self.config.worker_threads = Some(count);
        self
    }

    /// Sets whether time starts paused.
    pub fn start_paused(&mut self, paused: bool) -> &mut Self {
        self.config.start_paused = Some(paused);
        self
    }

    /// Sets what the runtime does with a panic that nothing handles.
    pub fn unhandled_panic(&mut self, behavior: UnhandledPanic) -> &mut Self {
        self.config.unhandled_panic = Some(behavior);
        self
    }

    /// Enables every driver of the runtime.
    pub fn enable_all(&mut self) -> &mut Self {
        self.config.enable_all = true;
        self
    }

    /// Builds the runtime and records its settings for [`last_config`].
    pub fn build(&mut self) -> std::io::Result<Runtime> {
        let config = self.config.clone();
        LAST_CONFIG.with(|cell| *cell.borrow_mut() = Some(config));
        Ok(Runtime { _private: () })
    }
}

/// A runtime, made by a [`Builder`].
#[derive(Debug)]
pub struct Runtime {
    _private: (),
}

impl Runtime {
    /// Runs `future` to completion on the current thread and returns its output. Between polls
    /// the thread sleeps until the future's waker is woken, from any thread.
    pub fn block_on<F: Future>(&self, future: F) -> F::Output {
        let mut future = pin!(future);
        let signal = Arc::new(ThreadSignal {
            thread: thread::current(),
            woken: AtomicBool::new(false),
        });
        let waker = Waker::from(signal.clone());
        let mut cx = Context::from_waker(&waker);
        loop {
            if let Poll::Ready(output) = future.as_mut().poll(&mut cx) {
                return output;
            }
            // `park` may return without a wake; the flag tells a real wake from a spurious one.
            while !signal.woken.swap(false, Ordering::Acquire) {
                thread::park();
            }
        }
    }
}

/// Wakes the thread that blocks on a future.
struct ThreadSignal {
    thread: Thread,
    woken: AtomicBool,
}

impl Wake for ThreadSignal {
    fn wake(self: Arc<Self>) {
        self.wake_by_ref();
    }

    fn wake_by_ref(self: &Arc<Self>) {
        self.woken.store(true, Ordering::Release);
        self.thread.unpark();
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::sync::Mutex;
    use std::time::Duration;

    /// Pending until another thread sets `done` and wakes the stored waker.
    struct WokenFromAfar {
        state: Arc<Mutex<(bool, Option<Waker>)>>,
    }

    impl Future for WokenFromAfar {
        type Output = &'static str;
        fn poll(self: std::pin::Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Self::Output> {
            let mut state = self.state.lock().unwrap();
            if state.0 {
                Poll::Ready("done")
            } else {
                state.1 = Some(cx.waker().clone());
                Poll::Pending
            }
        }
    }

    #[test]
    fn block_on_sleeps_until_woken_from_another_thread() {
        let state = Arc::new(Mutex::new((false, None::<Waker>)));
        let remote = state.clone();
        let waker_thread = thread::spawn(move || loop {
            thread::sleep(Duration::from_millis(10));
            let mut guard = remote.lock().unwrap();
            if let Some(waker) = guard.1.take() {
                guard.0 = true;
                drop(guard);
                waker.wake();
                return;
            }
        });
        let rt = Builder::new_current_thread().build().unwrap();
        assert_eq!(rt.block_on(WokenFromAfar { state }), "done");
        waker_thread.join().unwrap();
    }

    #[test]
    fn block_on_returns_output_of_async_block_with_awaits() {
        async fn add(a: u32, b: u32) -> u32 {
            a + b
        }
        let rt = Builder::new_current_thread().build().unwrap();
        assert_eq!(rt.block_on(async { add(1, 2).await * add(3, 4).await }), 21);
    }

    #[test]
    fn build_records_requested_settings_on_its_thread() {
        Builder::new_current_thread()
            .start_paused(false)
            .unhandled_panic(UnhandledPanic::ShutdownRuntime)
            .enable_all()
            .build()
            .unwrap();
        let expected = Config {
            flavor: Flavor::CurrentThread,
            worker_threads: None,
            start_paused: Some(false),
            unhandled_panic: Some(UnhandledPanic::ShutdownRuntime),
            enable_all: true,
        };
        assert_eq!(last_config(), Some(expected));
        // Another thread that built nothing sees nothing.
        assert_eq!(thread::spawn(last_config).join().unwrap(), None);
    }

    #[cfg(feature = "rt-multi-thread")]
    #[test]
    fn multi_thread_builder_records_worker_count() {
        Builder::new_multi_thread()
            .worker_threads(3)
            .build()
            .unwrap();
        let config = last_config().unwrap();
        assert_eq!(config.flavor, Flavor::MultiThread);
        assert_eq!(config.worker_threads, Some(3));
        assert!(!config.enable_all);
    }

    #[test]
    #[should_panic(expected = "worker_threads must be at least 1")]
    fn zero_worker_threads_is_refused() {
        Builder::new_current_thread().worker_threads(0);
    }
}
