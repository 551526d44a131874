//! `as_display`: the value that a placeholder formatting a field with
//! `Display` (`{field}`, `{field:>8}`) formats. Paths are shown through
//! `Path::display`; every other `Display` type is shown as itself, with the
//! formatter's flags and width, and keeps its other formatting traits. The
//! path adapters exist only with the `std` feature, since `Path` lives in
//! `std`.

use core::fmt::Display;
#[cfg(feature = "std")]
use std::path::{self, Path, PathBuf};

pub trait AsDisplay<'a> {
    type Target: Display;

    fn as_display(&'a self) -> Self::Target;
}

// The generated code calls `as_display` on a binding `&T`, so the impl for
// `&T` is what plain `Display` types reach through auto-referencing.
impl<'a, T: Display + ?Sized + 'a> AsDisplay<'a> for &T {
    type Target = &'a T;

    #[inline]
    fn as_display(&'a self) -> Self::Target {
        *self
    }
}

#[cfg(feature = "std")]
impl<'a> AsDisplay<'a> for Path {
    type Target = path::Display<'a>;

    #[inline]
    fn as_display(&'a self) -> Self::Target {
        self.display()
    }
}

#[cfg(feature = "std")]
impl<'a> AsDisplay<'a> for PathBuf {
    type Target = path::Display<'a>;

    #[inline]
    fn as_display(&'a self) -> Self::Target {
        self.display()
    }
}
