//! The items of the runtime library that the `test` expansion names, and nothing else: enough
//! for `rustc -Zunpretty=expanded` to resolve `vantor::pin!` and for the cold-build programs to
//! type-check and run their generated code.
#![no_std]

#[macro_export]
macro_rules! pin {
    ($($x:ident),* $(,)?) => { $(
        let mut $x = $x;
        #[allow(unused_mut)]
        let mut $x = unsafe { ::core::pin::Pin::new_unchecked(&mut $x) };
    )* };
}

pub mod runtime {
    use core::future::Future;
    use core::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};

    pub enum UnhandledPanic {
        Ignore,
        ShutdownRuntime,
    }

    pub struct Builder;
    pub struct Runtime;

    impl Builder {
        pub fn new_current_thread() -> Builder {
            Builder
        }
        pub fn new_multi_thread() -> Builder {
            Builder
        }
        pub fn worker_threads(self, _: usize) -> Builder {
            self
        }
        pub fn start_paused(self, _: bool) -> Builder {
            self
        }
        pub fn unhandled_panic(self, _: UnhandledPanic) -> Builder {
            self
        }
        pub fn enable_all(self) -> Builder {
            self
        }
        pub fn build(self) -> Result<Runtime, ()> {
            Ok(Runtime)
        }
    }

    const VTABLE: RawWakerVTable = RawWakerVTable::new(|p| RawWaker::new(p, &VTABLE), |_| {}, |_| {}, |_| {});

    impl Runtime {
        // Polls until ready: the benchmark programs never wait on anything.
        pub fn block_on<F: Future>(&self, future: F) -> F::Output {
            let waker = unsafe { Waker::from_raw(RawWaker::new(core::ptr::null(), &VTABLE)) };
            let mut cx = Context::from_waker(&waker);
            let mut future = core::pin::pin!(future);
            loop {
                if let Poll::Ready(out) = future.as_mut().poll(&mut cx) {
                    return out;
                }
            }
        }
    }
}
