//@ features: rt
//@ edition: 2021 2024
//@ mode: run
// Programs for `vantor::select!`, under both editions: each runs on the stand-in runtime and
// checks which branch ran and what its handler saw.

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

#[derive(Debug, PartialEq)]
enum Event {
    Message { from: String, body: Vec<u8> },
    Closed,
}

fn first_completed_branch_wins() {
    let picked = block_on(async {
        vantor::select! {
            a = after(3, 1) => a,
            b = after(1, 2) => b * 10,
        }
    });
    assert_eq!(picked, 20);
}

fn refutable_pattern_disables_its_branch() {
    // The first branch completes first with `None`, is disabled and never polled again
    // (`After` panics if it were); the second branch's value then wins.
    let picked = block_on(async {
        vantor::select! {
            Some(x) = after(0, None::<i32>) => x,
            Some(y) = after(2, Some(5)) => y + 1,
        }
    });
    assert_eq!(picked, 6);
}

fn ref_and_mut_bindings_in_branch_patterns() {
    let text = block_on(async {
        vantor::select! {
            Some(ref s) = after(0, Some(String::from("by ref"))) => s.clone(),
            else => String::from("else"),
        }
    });
    assert_eq!(text, "by ref");

    let grown = block_on(async {
        vantor::select! {
            (mut s, n) = after(1, (String::from("a"), 3)) => {
                for _ in 0..n {
                    s.push('b');
                }
                s
            }
            Some(v) = after(5, None::<String>) => v
        }
    });
    assert_eq!(grown, "abbb");

    let event = block_on(async {
        vantor::select! {
            Event::Message { ref from, mut body } = after(0, Event::Closed) => {
                body.push(0);
                format!("{from}: {body:?}")
            },
            Event::Message { from, body: ref mut bytes } = after(1, Event::Message {
                from: String::from("peer"),
                body: vec![1, 2],
            }) => {
                bytes.push(3);
                format!("{from} {bytes:?}")
            },
        }
    });
    assert_eq!(event, "peer [1, 2, 3]");
}

fn else_runs_once_every_branch_is_disabled() {
    let picked = block_on(async {
        vantor::select! {
            Some(x) = after(2, None::<u8>) => x as i32,
            Ok(v) = after(0, Err::<i32, &str>("no")) => v,
            Event::Closed = after(1, Event::Message { from: String::new(), body: vec![] }) => 0,
            else => -1,
        }
    });
    assert_eq!(picked, -1);

    // Without branches only `else` remains.
    let only_else: &str = block_on(async { vantor::select! { else => "else" } });
    assert_eq!(only_else, "else");
}

fn without_else_all_disabled_panics() {
    let result = std::panic::catch_unwind(|| {
        block_on(async {
            vantor::select! {
                Some(x) = after(0, None::<u8>) => x,
                Some(y) = after(1, None::<u8>) => y,
            }
        })
    });
    let payload = result.expect_err("select! without else should panic");
    let message = payload
        .downcast_ref::<&str>()
        .map(|s| s.to_string())
        .or_else(|| payload.downcast_ref::<String>().cloned())
        .unwrap_or_default();
    assert_eq!(message, "all branches are disabled and there is no else branch");
}

fn several_branches_with_different_outputs() {
    // Nine branches, so the mask is wider than one byte; branches finishing earlier are
    // disabled by their patterns until the eighth matches.
    let picked = block_on(async {
        vantor::select! {
            Some(_) = after(0, None::<()>) => "0",
            Ok(_) = after(1, Err::<u8, u8>(1)) => "1",
            true = after(2, false) => "2",
            [0, _] = after(3, [1u8, 2]) => "3",
            Event::Closed = after(4, Event::Message { from: String::new(), body: vec![] }) => "4",
            0 = after(5, 7u64) => "5",
            'x' = after(6, 'y') => "6",
            (1, ref rest) = after(7, (1, String::from("r"))) => if rest == "r" { "7" } else { "bad" },
            _ = after(9, ()) => "8",
        }
    });
    assert_eq!(picked, "7");
}

fn output_is_moved_into_the_handler_not_copied() {
    let owned: Vec<String> = block_on(async {
        vantor::select! {
            v = after(0, vec![String::from("x")]) => v,
        }
    });
    assert_eq!(owned, [String::from("x")]);
}

fn nested_select_in_a_handler() {
    let picked = block_on(async {
        vantor::select! {
            Some(outer) = after(0, Some(1)) => {
                vantor::select! {
                    Some(inner) = after(0, None::<i32>) => inner,
                    else => outer * 100,
                }
            }
        }
    });
    assert_eq!(picked, 100);
}

fn main() {
    first_completed_branch_wins();
    refutable_pattern_disables_its_branch();
    ref_and_mut_bindings_in_branch_patterns();
    else_runs_once_every_branch_is_disabled();
    without_else_all_disabled_panics();
    several_branches_with_different_outputs();
    output_is_moved_into_the_handler_not_copied();
    nested_select_in_a_handler();
}
