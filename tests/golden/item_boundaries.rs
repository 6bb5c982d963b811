// The item under an attribute runs as far as the compiler's item does: a brace group inside
// generic arguments (a const argument), also after the `->` of a function type, is part of the
// signature; a `const`, `static`, `type` or `use` item ends at its `;` whatever braces come
// before; a macro call ends after its group (and its `;`). Whatever follows stays outside.
#[vantor::main]
async fn const_argument() -> Wrapper<{ 3 }> {
    make().await
}

#[vantor::test]
async fn where_bound<T>()
where
    T: Sized<{ 1 }>,
    Pair<fn() -> u8, { 2 }>: Check,
{
    check::<T>();
}

#[vantor::main]
/// Not a function: handed back whole beside the error.
pub(crate) const LIMIT: Wrapper<{ 4 }> = { Wrapper::new() };

#[vantor::test]
use std::{fmt, io};

#[vantor::main]
macro_rules! made {
    () => {};
}

#[vantor::test]
made!(1, { 2 });

fn after() {}
