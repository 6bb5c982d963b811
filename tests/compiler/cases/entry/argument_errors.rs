//@ edition: 2021 2024
//@ mode: check
//@ error: 34:1-34:3 the `async` keyword is missing from the function declaration
//@ error: 36:16-36:38 Unknown attribute inside the macro
//@ error: 39:16-39:20 Must have specified ident
//@ error: 42:16-42:24 Must have specified ident
//@ error: 45:16-45:28 Set the runtime flavor with #[vantor::main(flavor = "multi_thread")].
//@ error: 48:16-48:31 Set the runtime flavor with #[vantor::main(flavor = "current_thread")].
//@ error: 51:16-51:30 The `worker_threads` attribute requires an argument.
//@ error: 54:16-54:19 Unknown attribute foo is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`.
//@ error: 57:25-57:32 Must be a literal
//@ error: 60:33-60:35 Must be a literal
//@ error: 63:16-63:32 Attribute `core_threads` is renamed to `worker_threads`
//@ error: 66:16-66:30 Unknown attribute r#flavor is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`
//@ error: 69:52-69:68 `flavor` set multiple times.
//@ error: 72:33-72:36 Failed to parse value of `worker_threads` as integer.
//@ error: 75:33-75:53 Failed to parse value of `worker_threads` as integer: number too large to fit in target type
//@ error: 78:33-78:34 Failed to parse value of `worker_threads` as integer: invalid digit found in string
//@ error: 81:33-81:36 `worker_threads` may not be 0.
//@ error: 84:25-84:26 Failed to parse value of `flavor` as string.
//@ error: 87:24-87:30 Failed to parse value of `crate` as path: "1abc"
//@ error: 90:24-90:25 Failed to parse value of `crate` as path.
//@ error: 93:58-93:63 Failed to parse value of `start_paused` as bool.
//@ error: 96:25-96:40 The single threaded runtime flavor is called `current_thread`.
//@ error: 99:25-99:42 The `basic_scheduler` runtime flavor has been renamed to `current_thread`.
//@ error: 102:25-102:45 The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`.
//@ error: 105:25-105:39 No such runtime flavor `Multi_Thread`. The runtime flavors are `current_thread` and `multi_thread`.
//@ error: 108:61-108:69 No such unhandled panic behavior `Ignore`. The unhandled panic behaviors are `ignore` and `shutdown_runtime`.
// Every mistake in an attribute's arguments is reported once, at the tokens at fault, and the
// function still expands beside the error: `callers` below calls each one with its own
// signature, and no further error appears.

#[vantor::main(nonsense = 1, flavor = x)]
fn not_async() {}

#[vantor::main(flavor("multi_thread"))]
async fn list_item() {}

#[vantor::main(a::b)]
async fn path_item_with_segments() {}

#[vantor::main(a::c = 1)]
async fn name_value_with_segments() {}

#[vantor::main(multi_thread)]
async fn bare_multi_thread() {}

#[vantor::main(basic_scheduler)]
async fn bare_basic_scheduler() {}

#[vantor::main(worker_threads)]
async fn option_without_value() {}

#[vantor::main(Foo)]
async fn unknown_bare() {}

#[vantor::main(flavor = CURRENT)]
async fn path_value() {}

#[vantor::main(worker_threads = -2, flavor = "multi_thread")]
async fn negative_not_last() {}

#[vantor::main(core_threads = 4)]
async fn renamed_option() {}

#[vantor::main(r#flavor = "x")]
async fn raw_name() {}

#[vantor::main(FLAVOR = "current_thread", flavor = "current_thread")]
async fn flavor_twice() {}

#[vantor::main(worker_threads = "4")]
async fn count_as_string() {}

#[vantor::main(worker_threads = 18446744073709551616)]
async fn count_too_large() {}

#[vantor::main(worker_threads = -1)]
async fn count_negative() {}

#[vantor::main(worker_threads = 0x0)]
async fn count_zero() {}

#[vantor::main(flavor = 1)]
async fn flavor_as_integer() {}

#[vantor::main(crate = "1abc")]
async fn crate_not_a_path() {}

#[vantor::main(crate = 5)]
async fn crate_as_integer() {}

#[vantor::main(flavor = "current_thread", start_paused = "yes")]
async fn paused_as_string() {}

#[vantor::main(flavor = "single_thread")]
async fn flavor_single_thread() {}

#[vantor::main(flavor = "basic_scheduler")]
async fn flavor_renamed_basic() {}

#[vantor::main(flavor = "threaded_scheduler")]
async fn flavor_renamed_threaded() {}

#[vantor::main(flavor = "Multi_Thread")]
async fn flavor_wrong_case() {}

#[vantor::main(flavor = "current_thread", unhandled_panic = "Ignore")]
async fn panic_behavior_wrong_case() -> u8 {
    7
}

pub fn callers() -> u8 {
    not_async();
    list_item();
    path_item_with_segments();
    name_value_with_segments();
    bare_multi_thread();
    bare_basic_scheduler();
    option_without_value();
    unknown_bare();
    path_value();
    negative_not_last();
    renamed_option();
    raw_name();
    flavor_twice();
    count_as_string();
    count_too_large();
    count_negative();
    count_zero();
    flavor_as_integer();
    crate_not_a_path();
    crate_as_integer();
    paused_as_string();
    flavor_single_thread();
    flavor_renamed_basic();
    flavor_renamed_threaded();
    flavor_wrong_case();
    panic_behavior_wrong_case()
}
