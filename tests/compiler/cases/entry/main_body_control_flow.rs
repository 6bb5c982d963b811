//@ edition: 2021 2024
//@ mode: run
//@ exit: 1
// The body runs as an `async` block: its tail value is the function's result, `return` and `?`
// leave the body with their value, and a future that is woken from another thread completes.
// `main` ends with `?` on an error, so the program exits with status 1.
use std::future::Future;
use std::pin::Pin;
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::Arc;
use std::task::{Context, Poll};
use std::time::Duration;

/// Ready only after a helper thread has set the flag and woken the task.
struct WokenLater {
    done: Arc<AtomicBool>,
    started: bool,
}

impl Future for WokenLater {
    type Output = &'static str;
    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Self::Output> {
        if self.done.load(Ordering::Acquire) {
            return Poll::Ready("woken");
        }
        if !self.started {
            self.started = true;
            let (done, waker) = (self.done.clone(), cx.waker().clone());
            std::thread::spawn(move || {
                std::thread::sleep(Duration::from_millis(20));
                done.store(true, Ordering::Release);
                waker.wake();
            });
        }
        Poll::Pending
    }
}

#[vantor::main(flavor = "current_thread")]
async fn early_return(n: u32) -> u32 {
    if n == 0 {
        return 100;
    }
    n * 2
}

#[vantor::main(flavor = "current_thread")]
async fn add_parsed(a: &str, b: &str) -> Result<u32, std::num::ParseIntError> {
    let x: u32 = a.parse()?;
    let y: u32 = b.parse()?;
    Ok(x + y)
}

#[vantor::main]
async fn waits_for_a_wake() -> &'static str {
    WokenLater { done: Arc::new(AtomicBool::new(false)), started: false }.await
}

#[derive(Debug)]
struct Failure;

#[vantor::main]
async fn main() -> Result<(), Failure> {
    assert_eq!(early_return(0), 100);
    assert_eq!(early_return(4), 8);
    assert_eq!(add_parsed("1", "2"), Ok(3));
    assert!(add_parsed("1", "x").is_err());
    assert_eq!(waits_for_a_wake(), "woken");
    Err(Failure)?;
    println!("not reached");
    Ok(())
}
