//! `quarvel_provide`: hands a `provide` request on to a source error. Only
//! built when the compiler accepts `error_generic_member_access`.

use core::error::{Error, Request};

pub trait QuarvelProvide {
    fn quarvel_provide<'a>(&'a self, request: &mut Request<'a>);
}

// `?Sized` lets the call reach `dyn Error` behind a box as well.
impl<T: Error + ?Sized> QuarvelProvide for T {
    #[inline]
    fn quarvel_provide<'a>(&'a self, request: &mut Request<'a>) {
        self.provide(request);
    }
}
