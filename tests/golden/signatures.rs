// vantor-expand: --spans
// Only `async` leaves the signature: generics, a where clause, `unsafe`, an `extern` ABI and the
// return type stay; a test's return type becomes the pinned future's `Output`.
#[vantor::main(flavor = "current_thread")]
pub(crate) async unsafe extern "C" fn start<'a, T: Default + 'a, const N: usize>(x: &'a T) -> Option<[T; N]>
where
    T: Clone,
{
    None
}

#[vantor::test]
async fn fallible() -> Result<(), Box<dyn std::error::Error>> {
    Ok(())
}
