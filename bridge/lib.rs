//! Procedural macros of the `vantor` runtime.
//!
//! A program uses them through `vantor`, which re-exports them according to its features:
//! `#[vantor::main]` and `#[vantor::test]` are [`main`] and [`test`] with the `rt-multi-thread`
//! feature, [`main_rt`] and [`test_rt`] with `rt` alone, and [`main_fail`] and [`test_fail`]
//! with neither.
//!
//! Every macro hands its tokens to the C++ core through one C call; see `bridge.rs`.

extern crate proc_macro;

mod bridge;

use proc_macro::TokenStream;

/// Marks `async fn main` (or any `async fn`) to run on a `vantor` runtime.
///
/// The function becomes an ordinary function that builds a runtime and blocks on its body, run
/// as an `async` block; a `return` or `?` in the body therefore leaves that block, and the body's
/// tail value is the function's result.
///
/// ```
/// #[vantor::main]
/// async fn main() {
///     println!("hello");
/// }
/// ```
///
/// Options, written `#[vantor::main(name = value, ...)]`:
///
/// | option | values | flavor |
/// |---|---|---|
/// | `flavor` | `"multi_thread"` (the default) or `"current_thread"` | both |
/// | `worker_threads` | an integer of at least 1 | `multi_thread` only |
/// | `start_paused` | `true` or `false` | `current_thread` only |
/// | `unhandled_panic` | `"ignore"` or `"shutdown_runtime"` | `current_thread` only |
/// | `crate` | a string holding the runtime's path, e.g. `"::my_rt"` | both |
///
/// The multi-thread flavor, with a number of worker threads:
///
/// ```
/// # async fn serve() -> std::io::Result<()> {
/// #     Ok(())
/// # }
/// #[vantor::main(flavor = "multi_thread", worker_threads = 4)]
/// async fn main() -> std::io::Result<()> {
///     serve().await?;
///     Ok(())
/// }
/// ```
///
/// The current-thread flavor, with a paused clock and a runtime that shuts down when a task's
/// panic is not handled:
///
/// ```
/// #[vantor::main(
///     flavor = "current_thread",
///     start_paused = true,
///     unhandled_panic = "shutdown_runtime"
/// )]
/// async fn main() {
///     assert_eq!(async { 6 * 7 }.await, 42);
/// }
/// ```
///
/// The runtime under another path, for a crate that renamed it or re-exports it:
///
/// ```
/// mod rt {
///     pub use vantor::*;
/// }
///
/// #[vantor::main(crate = "rt")]
/// async fn main() {}
/// ```
///
/// The return type is that of the body, `!` and `impl Trait` included:
///
/// ```
/// #[vantor::main]
/// async fn main() -> impl std::process::Termination {
///     std::process::ExitCode::SUCCESS
/// }
/// ```
///
/// A `main` function must take no parameters. Every mistake is reported at the tokens at fault,
/// and the function still expands (with the current-thread flavor and no options), so the rest
/// of the program keeps compiling. The runtime reaches this macro as `vantor::main` when it is
/// built with its `rt-multi-thread` feature.
#[proc_macro_attribute]
pub fn main(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::Main, args, item)
}

/// `#[vantor::main]` for a runtime built without its multi-thread scheduler (feature `rt`
/// without `rt-multi-thread`), where the runtime offers this macro as `vantor::main`.
///
/// It takes the same options as `main`, but the multi-thread flavor is refused, so it needs an
/// explicit `flavor = "current_thread"`:
///
/// ```
/// # mod vantor {
/// #     pub use ::vantor::*;
/// #     pub use vantor_macros::main_rt as main;
/// # }
/// #[vantor::main(flavor = "current_thread")]
/// async fn main() {}
/// ```
///
/// Without the flavor it is an error, as it is with `"multi_thread"`:
///
/// ```compile_fail
/// # mod vantor {
/// #     pub use ::vantor::*;
/// #     pub use vantor_macros::main_rt as main;
/// # }
/// #[vantor::main]
/// async fn main() {}
/// ```
#[proc_macro_attribute]
pub fn main_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::MainRt, args, item)
}

/// Marks an `async fn` as a test that runs on a `vantor` runtime.
///
/// The function gets the standard `#[test]` attribute and becomes an ordinary function that
/// builds a runtime and blocks on its body. Other attributes such as `#[should_panic]` and
/// `#[ignore]` keep working; a second test attribute is refused.
///
/// ```
/// # async fn answer() -> u32 {
/// #     42
/// # }
/// #[vantor::test]
/// async fn answers() {
///     assert_eq!(answer().await, 42);
/// }
/// ```
///
/// A test may return what a plain `#[test]` function may, such as a `Result` whose error fails
/// it, or an `impl Termination`:
///
/// ```
/// #[vantor::test]
/// async fn parses() -> Result<(), std::num::ParseIntError> {
///     assert_eq!("42".parse::<u32>()?, 42);
///     Ok(())
/// }
///
/// #[vantor::test]
/// async fn terminates() -> impl std::process::Termination {}
/// ```
///
/// The options are those of `#[vantor::main]`, but the default flavor is `"current_thread"`:
///
/// | option | values | flavor |
/// |---|---|---|
/// | `flavor` | `"current_thread"` (the default) or `"multi_thread"` | both |
/// | `worker_threads` | an integer of at least 1 | `multi_thread` only |
/// | `start_paused` | `true` or `false` | `current_thread` only |
/// | `unhandled_panic` | `"ignore"` or `"shutdown_runtime"` | `current_thread` only |
/// | `crate` | a string holding the runtime's path, e.g. `"::my_rt"` | both |
///
/// ```
/// #[vantor::test(start_paused = true, unhandled_panic = "shutdown_runtime")]
/// async fn times_out() {}
///
/// #[vantor::test(flavor = "multi_thread", worker_threads = 2)]
/// async fn on_two_workers() {}
///
/// mod rt {
///     pub use vantor::*;
/// }
///
/// #[vantor::test(crate = "crate::rt")]
/// async fn through_a_reexport() {}
/// ```
///
/// A second test attribute is an error:
///
/// ```compile_fail
/// #[vantor::test]
/// #[test]
/// async fn twice() {}
/// ```
///
/// The runtime reaches this macro as `vantor::test` when it is built with its `rt-multi-thread`
/// feature.
#[proc_macro_attribute]
pub fn test(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::Test, args, item)
}

/// `#[vantor::test]` for a runtime built without its multi-thread scheduler (feature `rt`
/// without `rt-multi-thread`), where the runtime offers this macro as `vantor::test`.
///
/// It takes the same options as `test` and has the same current-thread default; the
/// `"multi_thread"` flavor is refused.
///
/// ```
/// # mod vantor {
/// #     pub use ::vantor::*;
/// #     pub use vantor_macros::test_rt as test;
/// # }
/// #[vantor::test(start_paused = true)]
/// async fn on_one_thread() {}
/// ```
///
/// ```compile_fail
/// # mod vantor {
/// #     pub use ::vantor::*;
/// #     pub use vantor_macros::test_rt as test;
/// # }
/// #[vantor::test(flavor = "multi_thread")]
/// async fn on_many_threads() {}
/// ```
#[proc_macro_attribute]
pub fn test_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::TestRt, args, item)
}

/// What `#[vantor::main]` stands for when the runtime is built without `rt` and
/// `rt-multi-thread`: every use is a compile error saying that one of them is needed.
///
/// ```compile_fail
/// # mod vantor {
/// #     pub use vantor_macros::main_fail as main;
/// # }
/// #[vantor::main]
/// async fn main() {}
/// ```
#[proc_macro_attribute]
pub fn main_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::MainFail, args, item)
}

/// What `#[vantor::test]` stands for when the runtime is built without `rt` and
/// `rt-multi-thread`: every use is a compile error saying that one of them is needed.
///
/// ```compile_fail
/// # mod vantor {
/// #     pub use vantor_macros::test_fail as test;
/// # }
/// #[vantor::test]
/// async fn t() {}
/// ```
#[proc_macro_attribute]
pub fn test_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::TestFail, args, item)
}

#[doc(hidden)]
#[proc_macro]
pub fn select_priv_declare_output_enum(input: TokenStream) -> TokenStream {
    bridge::call(
        bridge::Macro::SelectPrivDeclareOutputEnum,
        TokenStream::new(),
        input,
    )
}

#[doc(hidden)]
#[proc_macro]
pub fn select_priv_clean_pattern(input: TokenStream) -> TokenStream {
    bridge::call(
        bridge::Macro::SelectPrivCleanPattern,
        TokenStream::new(),
        input,
    )
}

#[cfg(test)]
mod tests {
    use crate::bridge::{vantor_call, vantor_free, Bytes, Macro, STATUS_PANIC};

    /// The core's test hooks stay out of the plug-in: only the table answers.
    #[test]
    fn no_test_hooks_in_the_plug_in() {
        let empty_stream = 0u32.to_le_bytes();
        let bytes = || Bytes {
            data: empty_stream.as_ptr(),
            len: empty_stream.len(),
        };
        for hook in [
            Macro::HookRebuild,
            Macro::HookKeep,
            Macro::HookDescribe,
            Macro::HookInternalError,
            Macro::HookTwice,
        ] {
            let index = hook as u32;
            // SAFETY: both buffers are valid for the call; no group is sent, so no host is needed.
            let output = unsafe { vantor_call(index, bytes(), bytes(), std::ptr::null()) };
            assert_eq!(
                output.status, STATUS_PANIC,
                "index {index} answered as a macro"
            );
            // SAFETY: a panic status comes with `len` bytes of text at `data`.
            let text = unsafe { std::slice::from_raw_parts(output.data, output.len) }.to_vec();
            // SAFETY: the output came from `vantor_call` and is freed once.
            unsafe { vantor_free(output) };
            let expected = format!("vantor-macros internal error: no macro with index {index}");
            assert_eq!(String::from_utf8_lossy(&text), expected);
        }
    }
}
