//@ features: rt
//@ mode: run
// `select!` at its limit of 64 branches: branch i completes after i polls; all but the winner
// complete with `None` and are disabled, each by its own bit of the `u64` mask.

use std::future::Future;
use std::pin::Pin;
use std::task::{Context, Poll};

/// Ready with `value` after `delay` pending polls (each of which wakes the task again).
struct After<T> {
    delay: u32,
    value: Option<T>,
}

impl<T: Unpin> Future for After<T> {
    type Output = T;
    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<T> {
        if self.delay == 0 {
            Poll::Ready(self.value.take().expect("polled after completion"))
        } else {
            self.delay -= 1;
            cx.waker().wake_by_ref();
            Poll::Pending
        }
    }
}

fn after<T>(delay: u32, value: T) -> After<T> {
    After { delay, value: Some(value) }
}

fn block_on<F: Future>(future: F) -> F::Output {
    vantor::runtime::Builder::new_current_thread().build().unwrap().block_on(future)
}

fn main() {
    let last = block_on(async {
        vantor::select! {
            Some(n) = after(0, None::<i32>) => (n, 0),
            Some(n) = after(1, None::<i32>) => (n, 1),
            Some(n) = after(2, None::<i32>) => (n, 2),
            Some(n) = after(3, None::<i32>) => (n, 3),
            Some(n) = after(4, None::<i32>) => (n, 4),
            Some(n) = after(5, None::<i32>) => (n, 5),
            Some(n) = after(6, None::<i32>) => (n, 6),
            Some(n) = after(7, None::<i32>) => (n, 7),
            Some(n) = after(8, None::<i32>) => (n, 8),
            Some(n) = after(9, None::<i32>) => (n, 9),
            Some(n) = after(10, None::<i32>) => (n, 10),
            Some(n) = after(11, None::<i32>) => (n, 11),
            Some(n) = after(12, None::<i32>) => (n, 12),
            Some(n) = after(13, None::<i32>) => (n, 13),
            Some(n) = after(14, None::<i32>) => (n, 14),
            Some(n) = after(15, None::<i32>) => (n, 15),
            Some(n) = after(16, None::<i32>) => (n, 16),
            Some(n) = after(17, None::<i32>) => (n, 17),
            Some(n) = after(18, None::<i32>) => (n, 18),
            Some(n) = after(19, None::<i32>) => (n, 19),
            Some(n) = after(20, None::<i32>) => (n, 20),
            Some(n) = after(21, None::<i32>) => (n, 21),
            Some(n) = after(22, None::<i32>) => (n, 22),
            Some(n) = after(23, None::<i32>) => (n, 23),
            Some(n) = after(24, None::<i32>) => (n, 24),
            Some(n) = after(25, None::<i32>) => (n, 25),
            Some(n) = after(26, None::<i32>) => (n, 26),
            Some(n) = after(27, None::<i32>) => (n, 27),
            Some(n) = after(28, None::<i32>) => (n, 28),
            Some(n) = after(29, None::<i32>) => (n, 29),
            Some(n) = after(30, None::<i32>) => (n, 30),
            Some(n) = after(31, None::<i32>) => (n, 31),
            Some(n) = after(32, None::<i32>) => (n, 32),
            Some(n) = after(33, None::<i32>) => (n, 33),
            Some(n) = after(34, None::<i32>) => (n, 34),
            Some(n) = after(35, None::<i32>) => (n, 35),
            Some(n) = after(36, None::<i32>) => (n, 36),
            Some(n) = after(37, None::<i32>) => (n, 37),
            Some(n) = after(38, None::<i32>) => (n, 38),
            Some(n) = after(39, None::<i32>) => (n, 39),
            Some(n) = after(40, None::<i32>) => (n, 40),
            Some(n) = after(41, None::<i32>) => (n, 41),
            Some(n) = after(42, None::<i32>) => (n, 42),
            Some(n) = after(43, None::<i32>) => (n, 43),
            Some(n) = after(44, None::<i32>) => (n, 44),
            Some(n) = after(45, None::<i32>) => (n, 45),
            Some(n) = after(46, None::<i32>) => (n, 46),
            Some(n) = after(47, None::<i32>) => (n, 47),
            Some(n) = after(48, None::<i32>) => (n, 48),
            Some(n) = after(49, None::<i32>) => (n, 49),
            Some(n) = after(50, None::<i32>) => (n, 50),
            Some(n) = after(51, None::<i32>) => (n, 51),
            Some(n) = after(52, None::<i32>) => (n, 52),
            Some(n) = after(53, None::<i32>) => (n, 53),
            Some(n) = after(54, None::<i32>) => (n, 54),
            Some(n) = after(55, None::<i32>) => (n, 55),
            Some(n) = after(56, None::<i32>) => (n, 56),
            Some(n) = after(57, None::<i32>) => (n, 57),
            Some(n) = after(58, None::<i32>) => (n, 58),
            Some(n) = after(59, None::<i32>) => (n, 59),
            Some(n) = after(60, None::<i32>) => (n, 60),
            Some(n) = after(61, None::<i32>) => (n, 61),
            Some(n) = after(62, None::<i32>) => (n, 62),
            Some(n) = after(63, Some(63)) => (n, 63),
        }
    });
    assert_eq!(last, (63, 63));

    let middle = block_on(async {
        vantor::select! {
            Some(n) = after(0, None::<i32>) => (n, 0),
            Some(n) = after(1, None::<i32>) => (n, 1),
            Some(n) = after(2, None::<i32>) => (n, 2),
            Some(n) = after(3, None::<i32>) => (n, 3),
            Some(n) = after(4, None::<i32>) => (n, 4),
            Some(n) = after(5, None::<i32>) => (n, 5),
            Some(n) = after(6, None::<i32>) => (n, 6),
            Some(n) = after(7, None::<i32>) => (n, 7),
            Some(n) = after(8, None::<i32>) => (n, 8),
            Some(n) = after(9, None::<i32>) => (n, 9),
            Some(n) = after(10, None::<i32>) => (n, 10),
            Some(n) = after(11, None::<i32>) => (n, 11),
            Some(n) = after(12, None::<i32>) => (n, 12),
            Some(n) = after(13, None::<i32>) => (n, 13),
            Some(n) = after(14, None::<i32>) => (n, 14),
            Some(n) = after(15, None::<i32>) => (n, 15),
            Some(n) = after(16, None::<i32>) => (n, 16),
            Some(n) = after(17, None::<i32>) => (n, 17),
            Some(n) = after(18, None::<i32>) => (n, 18),
            Some(n) = after(19, None::<i32>) => (n, 19),
            Some(n) = after(20, None::<i32>) => (n, 20),
            Some(n) = after(21, None::<i32>) => (n, 21),
            Some(n) = after(22, None::<i32>) => (n, 22),
            Some(n) = after(23, None::<i32>) => (n, 23),
            Some(n) = after(24, None::<i32>) => (n, 24),
            Some(n) = after(25, None::<i32>) => (n, 25),
            Some(n) = after(26, None::<i32>) => (n, 26),
            Some(n) = after(27, None::<i32>) => (n, 27),
            Some(n) = after(28, None::<i32>) => (n, 28),
            Some(n) = after(29, None::<i32>) => (n, 29),
            Some(n) = after(30, None::<i32>) => (n, 30),
            Some(n) = after(31, None::<i32>) => (n, 31),
            Some(n) = after(32, None::<i32>) => (n, 32),
            Some(n) = after(33, None::<i32>) => (n, 33),
            Some(n) = after(34, None::<i32>) => (n, 34),
            Some(n) = after(35, None::<i32>) => (n, 35),
            Some(n) = after(36, None::<i32>) => (n, 36),
            Some(n) = after(37, None::<i32>) => (n, 37),
            Some(n) = after(38, None::<i32>) => (n, 38),
            Some(n) = after(39, None::<i32>) => (n, 39),
            Some(n) = after(40, Some(40)) => (n, 40),
            Some(n) = after(41, None::<i32>) => (n, 41),
            Some(n) = after(42, None::<i32>) => (n, 42),
            Some(n) = after(43, None::<i32>) => (n, 43),
            Some(n) = after(44, None::<i32>) => (n, 44),
            Some(n) = after(45, None::<i32>) => (n, 45),
            Some(n) = after(46, None::<i32>) => (n, 46),
            Some(n) = after(47, None::<i32>) => (n, 47),
            Some(n) = after(48, None::<i32>) => (n, 48),
            Some(n) = after(49, None::<i32>) => (n, 49),
            Some(n) = after(50, None::<i32>) => (n, 50),
            Some(n) = after(51, None::<i32>) => (n, 51),
            Some(n) = after(52, None::<i32>) => (n, 52),
            Some(n) = after(53, None::<i32>) => (n, 53),
            Some(n) = after(54, None::<i32>) => (n, 54),
            Some(n) = after(55, None::<i32>) => (n, 55),
            Some(n) = after(56, None::<i32>) => (n, 56),
            Some(n) = after(57, None::<i32>) => (n, 57),
            Some(n) = after(58, None::<i32>) => (n, 58),
            Some(n) = after(59, None::<i32>) => (n, 59),
            Some(n) = after(60, None::<i32>) => (n, 60),
            Some(n) = after(61, None::<i32>) => (n, 61),
            Some(n) = after(62, None::<i32>) => (n, 62),
            Some(n) = after(63, None::<i32>) => (n, 63),
        }
    });
    assert_eq!(middle, (40, 40));
}
