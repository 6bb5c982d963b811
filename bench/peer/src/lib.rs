//! Nothing of its own: it only makes cargo build the peer's proc-macro crate.
pub use async_attributes::test;
