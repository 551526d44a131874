//! Derive `std::error::Error`, `Display` and `From` for error types.

pub use quarvel_impl::Error;

#[doc(hidden)]
pub mod __private {}
