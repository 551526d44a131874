//! `as_dyn_error`: turns a source field into the `&dyn Error` that
//! `Error::source` returns, whether the field holds a concrete error, a
//! generic one, or a (boxed) trait object.

use core::error::Error;
use core::panic::UnwindSafe;

pub trait AsDynError<'a> {
    fn as_dyn_error(&self) -> &(dyn Error + 'a);
}

impl<'a, T: Error + 'a> AsDynError<'a> for T {
    #[inline]
    fn as_dyn_error(&self) -> &(dyn Error + 'a) {
        self
    }
}

// Trait objects are unsized, so the blanket impl above does not reach them;
// a `Box<dyn Error ...>` field derefs to one of these.
macro_rules! impl_for_trait_objects {
    ($($object:ty),* $(,)?) => {$(
        impl<'a> AsDynError<'a> for $object {
            #[inline]
            fn as_dyn_error(&self) -> &(dyn Error + 'a) {
                self
            }
        }
    )*};
}

impl_for_trait_objects!(
    dyn Error + 'a,
    dyn Error + Send + 'a,
    dyn Error + Send + Sync + 'a,
    dyn Error + Send + Sync + UnwindSafe + 'a,
);
