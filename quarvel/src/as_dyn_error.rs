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

/// Holds for every error type. It exists for its message: a source field
/// whose type is not an error is reported as an unmet `IsError` bound, with
/// the notes below, rather than as a method that cannot be called.
#[diagnostic::on_unimplemented(
    message = "the source field's type `{Self}` does not implement `Error`",
    label = "this makes a field of type `{Self}` the error's source",
    note = "the source is the field marked `#[source]` or `#[from]`, else a field named `source`; `#[error(transparent)]` forwards to the only field",
    note = "a field named `source` that is not meant as the source needs another name, or mark the real source with `#[source]`"
)]
pub trait IsError {}

impl<T: Error + ?Sized> IsError for T {}

/// `as_dyn_error` for common types that are not errors, found where
/// `AsDynError` finds nothing. Its bound never holds for them, so the call
/// fails with the message of `IsError`. The types are the standard library's
/// own, none of which is an error, so the two traits never both apply.
pub trait NotAnError {
    fn as_dyn_error<'a>(&self) -> &(dyn Error + 'a)
    where
        Self: IsError;
}

// `[T]` marks the impl generic over `T`.
macro_rules! not_an_error {
    ($([$($param:ident)?] $ty:ty),* $(,)?) => {$(
        impl<$($param)?> NotAnError for $ty {
            fn as_dyn_error<'a>(&self) -> &(dyn Error + 'a) {
                unreachable!("the bound of `NotAnError::as_dyn_error` never holds")
            }
        }
    )*};
}

not_an_error!(
    [] bool, [] char, [] f32, [] f64, [] (),
    [] i8, [] i16, [] i32, [] i64, [] i128, [] isize,
    [] u8, [] u16, [] u32, [] u64, [] u128, [] usize,
    [] str, [T] [T],
);

#[cfg(feature = "std")]
not_an_error!(
    [] std::string::String, [T] std::vec::Vec<T>,
    [] std::path::Path, [] std::path::PathBuf, [] std::ffi::OsStr, [] std::ffi::OsString,
);
