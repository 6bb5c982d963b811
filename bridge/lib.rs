//! Procedural macros of the `vantor` runtime.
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
/// ```ignore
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
/// ```ignore
/// #[vantor::main(flavor = "multi_thread", worker_threads = 4)]
/// async fn main() -> std::io::Result<()> {
///     serve().await?;
///     Ok(())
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
/// ```ignore
/// #[vantor::main(flavor = "current_thread")]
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
/// ```ignore
/// #[vantor::test]
/// async fn answers() {
///     assert_eq!(answer().await, 42);
/// }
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
/// ```ignore
/// #[vantor::test(start_paused = true, unhandled_panic = "shutdown_runtime")]
/// async fn times_out() {}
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
#[proc_macro_attribute]
pub fn test_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::TestRt, args, item)
}

/// What `#[vantor::main]` stands for when the runtime is built without `rt` and
/// `rt-multi-thread`: every use is a compile error saying that one of them is needed.
#[proc_macro_attribute]
pub fn main_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::MainFail, args, item)
}

/// What `#[vantor::test]` stands for when the runtime is built without `rt` and
/// `rt-multi-thread`: every use is a compile error saying that one of them is needed.
#[proc_macro_attribute]
pub fn test_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::TestFail, args, item)
}

#[doc(hidden)]
#[proc_macro]
pub fn select_priv_declare_output_enum(input: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::SelectPrivDeclareOutputEnum, TokenStream::new(), input)
}

#[doc(hidden)]
#[proc_macro]
pub fn select_priv_clean_pattern(input: TokenStream) -> TokenStream {
    bridge::call(bridge::Macro::SelectPrivCleanPattern, TokenStream::new(), input)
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
            assert_eq!(output.status, STATUS_PANIC, "index {index} answered as a macro");
            // SAFETY: a panic status comes with `len` bytes of text at `data`.
            let text = unsafe { std::slice::from_raw_parts(output.data, output.len) }.to_vec();
            // SAFETY: the output came from `vantor_call` and is freed once.
            unsafe { vantor_free(output) };
            let expected = format!("vantor-macros internal error: no macro with index {index}");
            assert_eq!(String::from_utf8_lossy(&text), expected);
        }
    }
}
