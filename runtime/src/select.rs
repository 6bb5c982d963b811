//! `select!`: waits on several futures at once and runs the handler of the first branch whose
//! output matches its pattern.
//!
//! Each branch is `pattern = future => handler`. The futures are polled in the order written
//! (there is no fairness). When a branch's future completes, its output is tested against the
//! branch's pattern; a branch whose output does not match is disabled and the others go on.
//! Once every branch is disabled the `else => expression` branch runs, or, without one,
//! `select!` panics.
//!
//! The expansion leans on the two helpers of `vantor-macros`:
//! `select_priv_declare_output_enum!` declares `Out` (one variant per branch, plus `Disabled`)
//! and `Mask` (an integer with a bit per branch) inside a private module, and
//! `select_priv_clean_pattern!` strips `ref` and `mut` from a pattern so that the output can be
//! tested through a reference without being moved or borrowed by the test. The handler then
//! matches the real pattern by value.
//!
//! ```
//! # fn block_on<F: core::future::Future>(future: F) -> F::Output {
//! #     let mut future = core::pin::pin!(future);
//! #     let mut cx = core::task::Context::from_waker(core::task::Waker::noop());
//! #     loop {
//! #         if let core::task::Poll::Ready(out) = future.as_mut().poll(&mut cx) {
//! #             return out;
//! #         }
//! #     }
//! # }
//! # block_on(async {
//! let picked = vantor::select! {
//!     Some(n) = async { None::<i32> } => n,
//!     Some(ref s) = async { Some(String::from("two")) } => s.len() as i32,
//!     else => -1,
//! };
//! assert_eq!(picked, 3);
//! # });
//! ```

/// Waits on several futures and runs the handler of the first branch whose output matches its
/// pattern. See the module documentation.
#[macro_export]
macro_rules! select {
    ( $($branches:tt)* ) => {
        $crate::select_priv_expand!(@ { count = (); else = (); } $($branches)*)
    };
}

/// The rules behind `select!`: the branches read one at a time into a list, then the
/// expansion. Kept off the public page, where only `select!`'s own form belongs.
#[doc(hidden)]
#[macro_export]
macro_rules! select_priv_expand {
    // Every branch read: `count` holds one `_` per branch, each branch its skip-list.
    (@ {
        count = ( $($count:tt)* );
        else = ( $($else:tt)* );
        $( ( $($skip:tt)* ) $bind:pat = $fut:expr => $handle:expr, )*
    }) => {{
        mod __vantor_select_util {
            $crate::select_priv_declare_output_enum!( ( $($count)* ) );
        }

        #[allow(unused_mut, unused_variables)]
        let mut futures = ( $( ::core::pin::pin!(::core::future::IntoFuture::into_future($fut)), )* );
        #[allow(unused_mut, unused_variables)]
        let mut disabled: __vantor_select_util::Mask = 0;
        // Mutable, so that a handler's pattern may bind by `ref mut`.
        #[allow(unused_mut)]
        let mut output = ::core::future::poll_fn(|#[allow(unused_variables)] cx| {
            #[allow(unused_mut)]
            let mut pending = false;
            $(
                let bit: __vantor_select_util::Mask = 1 << $crate::select_priv_branch!(index ( $($skip)* ));
                if disabled & bit == 0 {
                    #[allow(unused_variables)]
                    let ( $($skip,)* future, .. ) = &mut futures;
                    match ::core::future::Future::poll(future.as_mut(), cx) {
                        ::core::task::Poll::Ready(out) => {
                            // The cleaned pattern binds nothing by `ref` or `mut`: against a
                            // reference, default binding modes make every binding a borrow
                            // that ends with this test.
                            #[allow(unused_variables, unreachable_patterns)]
                            let matched = match &out {
                                $crate::select_priv_clean_pattern!($bind) => true,
                                _ => false,
                            };
                            if matched {
                                return ::core::task::Poll::Ready($crate::select_priv_branch!(
                                    variant (__vantor_select_util::Out) ( $($skip)* ) (out)
                                ));
                            }
                            disabled |= bit;
                        }
                        ::core::task::Poll::Pending => pending = true,
                    }
                }
            )*
            if pending {
                ::core::task::Poll::Pending
            } else {
                ::core::task::Poll::Ready(__vantor_select_util::Out::Disabled)
            }
        })
        .await;

        #[allow(unreachable_patterns)]
        match output {
            $(
                $crate::select_priv_branch!(
                    variant (__vantor_select_util::Out) ( $($skip)* ) ($bind)
                ) => $handle,
            )*
            __vantor_select_util::Out::Disabled => $crate::select_priv_expand!(@else $($else)*),
            _ => ::core::unreachable!("a branch's output failed to match the pattern it matched"),
        }
    }};

    (@else) => {
        ::core::panic!("all branches are disabled and there is no else branch")
    };
    (@else $else:expr) => {
        $else
    };

    // `else => expression`, last.
    (@ { count = $count:tt; else = (); $($done:tt)* } else => $else:expr $(,)?) => {
        $crate::select_priv_expand!(@ { count = $count; else = ($else); $($done)* })
    };
    // A branch whose handler is a block: the comma after it is optional.
    (@ { count = ( $($count:tt)* ); else = $else:tt; $($done:tt)* }
        $bind:pat = $fut:expr => $handle:block, $($rest:tt)*) => {
        $crate::select_priv_expand!(@ { count = ( $($count)* _ ); else = $else; $($done)*
            ( $($count)* ) $bind = $fut => $handle, } $($rest)*)
    };
    (@ { count = ( $($count:tt)* ); else = $else:tt; $($done:tt)* }
        $bind:pat = $fut:expr => $handle:block $($rest:tt)*) => {
        $crate::select_priv_expand!(@ { count = ( $($count)* _ ); else = $else; $($done)*
            ( $($count)* ) $bind = $fut => $handle, } $($rest)*)
    };
    // A branch whose handler is an expression: a comma follows unless it is the last.
    (@ { count = ( $($count:tt)* ); else = $else:tt; $($done:tt)* }
        $bind:pat = $fut:expr => $handle:expr, $($rest:tt)*) => {
        $crate::select_priv_expand!(@ { count = ( $($count)* _ ); else = $else; $($done)*
            ( $($count)* ) $bind = $fut => $handle, } $($rest)*)
    };
    (@ { count = ( $($count:tt)* ); else = $else:tt; $($done:tt)* }
        $bind:pat = $fut:expr => $handle:expr) => {
        $crate::select_priv_expand!(@ { count = ( $($count)* _ ); else = $else; $($done)*
            ( $($count)* ) $bind = $fut => $handle, })
    };
}

// BEGIN GENERATED BRANCH TABLE (scripts/gen_select_table.py)
/// Maps a branch's skip-list (one `_` per branch before it) to its index, or to the
/// output enumeration's variant for that branch applied to a payload.
#[doc(hidden)]
#[macro_export]
macro_rules! select_priv_branch {
    (index ()) => { 0 };
    (index (_)) => { 1 };
    (index (_ _)) => { 2 };
    (index (_ _ _)) => { 3 };
    (index (_ _ _ _)) => { 4 };
    (index (_ _ _ _ _)) => { 5 };
    (index (_ _ _ _ _ _)) => { 6 };
    (index (_ _ _ _ _ _ _)) => { 7 };
    (index (_ _ _ _ _ _ _ _)) => { 8 };
    (index (_ _ _ _ _ _ _ _ _)) => { 9 };
    (index (_ _ _ _ _ _ _ _ _ _)) => { 10 };
    (index (_ _ _ _ _ _ _ _ _ _ _)) => { 11 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _)) => { 12 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _)) => { 13 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 14 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 15 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 16 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 17 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 18 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 19 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 20 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 21 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 22 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 23 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 24 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 25 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 26 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 27 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 28 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 29 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 30 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 31 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 32 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 33 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 34 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 35 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 36 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 37 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 38 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 39 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 40 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 41 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 42 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 43 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 44 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 45 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 46 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 47 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 48 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 49 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 50 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 51 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 52 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 53 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 54 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 55 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 56 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 57 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 58 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 59 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 60 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 61 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 62 };
    (index (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)) => { 63 };
    (variant ($($path:tt)*) () ($($payload:tt)*)) => { $($path)*::_0($($payload)*) };
    (variant ($($path:tt)*) (_) ($($payload:tt)*)) => { $($path)*::_1($($payload)*) };
    (variant ($($path:tt)*) (_ _) ($($payload:tt)*)) => { $($path)*::_2($($payload)*) };
    (variant ($($path:tt)*) (_ _ _) ($($payload:tt)*)) => { $($path)*::_3($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _) ($($payload:tt)*)) => { $($path)*::_4($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_5($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_6($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_7($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_8($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_9($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_10($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_11($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_12($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_13($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_14($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_15($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_16($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_17($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_18($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_19($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_20($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_21($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_22($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_23($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_24($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_25($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_26($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_27($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_28($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_29($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_30($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_31($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_32($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_33($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_34($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_35($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_36($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_37($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_38($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_39($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_40($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_41($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_42($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_43($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_44($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_45($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_46($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_47($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_48($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_49($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_50($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_51($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_52($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_53($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_54($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_55($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_56($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_57($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_58($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_59($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_60($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_61($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_62($($payload)*) };
    (variant ($($path:tt)*) (_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _) ($($payload:tt)*)) => { $($path)*::_63($($payload)*) };
}
// END GENERATED BRANCH TABLE
