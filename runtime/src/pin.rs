/// Pins each named local in place: `vantor::pin!(fut);` shadows `fut` with a
/// `Pin<&mut _>` to its value, which can no longer be moved.
///
/// ```
/// let fut = async { 7 };
/// vantor::pin!(fut);
/// let _: core::pin::Pin<&mut dyn core::future::Future<Output = i32>> = fut;
/// ```
#[macro_export]
macro_rules! pin {
    ($($name:ident),* $(,)?) => {
        $( let $name = ::core::pin::pin!($name); )*
    };
}
