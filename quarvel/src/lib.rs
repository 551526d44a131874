//! Derive `std::error::Error`, `Display` and `From` for error types.
//!
//! ```
//! use quarvel::Error;
//!
//! #[derive(Error, Debug)]
//! pub enum LoadError {
//!     #[error("cannot read {path}")]
//!     Read { path: String, #[source] cause: std::io::Error },
//!     #[error(transparent)]
//!     Parse(#[from] std::num::ParseIntError),
//! }
//!
//! let error = LoadError::from("x".parse::<u8>().unwrap_err());
//! assert_eq!(error.to_string(), "invalid digit found in string");
//! ```
//!
//! # Helper attributes
//!
//! - `#[error("format", args...)]` on the type or a variant writes the
//!   `Display` implementation. The format string may name fields directly
//!   (`{path}`, `{0}`, `{path:?}`), and the arguments may use `.path` / `.0`.
//!   `#[error(transparent)]` forwards `Display` and `source` to the only field.
//! - `#[source]` marks the field that `source()` returns; a field named
//!   `source` is the source without the attribute.
//! - `#[from]` also generates `From<FieldType>`; the field is the source.
//! - `#[backtrace]` marks the field handed out by `provide`; a field whose
//!   type is named `Backtrace` is picked up without the attribute.
//!
//! # Backtraces and `provide`
//!
//! A type with a backtrace field gets a `provide` method, which relies on the
//! unstable `error_generic_member_access` feature of the standard library.
//! Such a type therefore only compiles on a nightly compiler (or with
//! `RUSTC_BOOTSTRAP=1`), in a crate that enables
//! `#![feature(error_generic_member_access)]`. This crate detects at build
//! time whether the compiler accepts the feature and only then offers the
//! support trait that the generated `provide` uses; everything else works on
//! stable compilers.

#![cfg_attr(quarvel_nightly, feature(error_generic_member_access))]

#[cfg(all(feature = "nightly", not(quarvel_nightly)))]
compile_error!(
    "the `nightly` feature of quarvel needs a compiler that accepts \
     `#![feature(error_generic_member_access)]` (a nightly toolchain, or RUSTC_BOOTSTRAP=1)"
);

pub use quarvel_impl::Error;

mod as_display;
mod as_dyn_error;
#[cfg(quarvel_nightly)]
mod provide;

/// Items named by the generated code. Not part of the public interface.
#[doc(hidden)]
pub mod __private {
    pub use crate::as_display::AsDisplay;
    pub use crate::as_dyn_error::AsDynError;
    #[cfg(quarvel_nightly)]
    pub use crate::provide::QuarvelProvide;
}
