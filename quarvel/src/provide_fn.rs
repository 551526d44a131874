//! `provide_fn!`: the item macro that the generated `provide` method is
//! written in. `provide` and `Request` are unstable, so a derive that emitted
//! the method unconditionally would break every backtrace field on a stable
//! compiler. The derive cannot ask the compiler what it accepts, but this
//! crate's build script can: with `error_generic_member_access` the macro
//! expands to the method it is given, without it to nothing, and the type
//! keeps its backtrace field, its `From` capture and its `source`.
//!
//! The method's tokens are passed through as they are, so they keep the
//! spans the derive gave them and every diagnostic about them points where it
//! would point without the macro.

#[cfg(quarvel_nightly)]
#[doc(hidden)]
#[macro_export]
macro_rules! __quarvel_provide_fn {
    ($($method:tt)*) => {
        $($method)*
    };
}

#[cfg(not(quarvel_nightly))]
#[doc(hidden)]
#[macro_export]
macro_rules! __quarvel_provide_fn {
    ($($method:tt)*) => {};
}
