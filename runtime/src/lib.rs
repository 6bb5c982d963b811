//! Stand-in for the `vantor` runtime: the items that the plug-in's generated code calls, and
//! the macros re-exported the way the real library chooses them from its features.

// Which entry-point attributes a program meets as `#[vantor::main]` and `#[vantor::test]`.
#[cfg(feature = "rt-multi-thread")]
pub use vantor_macros::{main, test};
#[cfg(all(feature = "rt", not(feature = "rt-multi-thread")))]
pub use vantor_macros::{main_rt as main, test_rt as test};
#[cfg(not(feature = "rt"))]
pub use vantor_macros::{main_fail as main, test_fail as test};

// Helpers of the selection macro.
#[doc(hidden)]
pub use vantor_macros::{select_priv_clean_pattern, select_priv_declare_output_enum};

// The runtime itself: builder, executor and the settings it records.
#[cfg(feature = "rt")]
pub mod runtime;

// `vantor::pin!`.
mod pin;

// `vantor::select!`.
mod select;
