//! `as_display`: the value that a placeholder formatting a field with
//! `Display` (`{field}`, `{field:>8}`) formats. Paths are shown through
//! `Path::display`; every other `Display` type is shown as itself, with the
//! formatter's flags and width, and keeps its other formatting traits.

use std::fmt::Display;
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

impl<'a> AsDisplay<'a> for Path {
    type Target = path::Display<'a>;

    #[inline]
    fn as_display(&'a self) -> Self::Target {
        self.display()
    }
}

impl<'a> AsDisplay<'a> for PathBuf {
    type Target = path::Display<'a>;

    #[inline]
    fn as_display(&'a self) -> Self::Target {
        self.display()
    }
}
