//! The derive's output must mean the same wherever it is expanded. Every
//! path it writes is absolute (`::core::...`) or names one of the two crates
//! it needs (`std`, `quarvel`), so neither local items that reuse the
//! prelude's names nor the absence of the prelude may change or break it.
//!
//! - `shadowed`: local items named `Result`, `Option`, `Some`, `None`, `Box`,
//!   `From`, `Display`, `Error`, `core`, `write!`, ... beside every shape of
//!   derived type. Where a shadow could be used without a type error (`Some`,
//!   `Ok`, `write!`), it misbehaves at run time, which tests/behaviour.rs
//!   would notice.
//! - `bare`: a `#![no_implicit_prelude]` module that imports only `std` and
//!   `quarvel`.
//!
//! Names the generated code binds itself (`source`, `request`, `__formatter`)
//! are plain identifiers, so a constant or unit struct of that name in scope
//! would turn them into patterns; like `std` and `quarvel`, they are not
//! shadowed here.

#![deny(warnings)]
#![cfg_attr(feature = "nightly", feature(error_generic_member_access))]

pub mod bare;
pub mod shadowed;
