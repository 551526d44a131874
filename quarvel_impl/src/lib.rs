//! The `Error` derive of `quarvel`.
//!
//! This crate is a thin bridge: it flattens the compiler's token stream into
//! a byte buffer, hands it to the C++ expander linked into this library, and
//! rebuilds the compiler's token stream from the buffer the expander returns.
//! Everything the derive decides, diagnostics included, is made by the core.

extern crate proc_macro;

mod input;
mod output;

use proc_macro::{Literal, Span, TokenStream};
use std::panic::{catch_unwind, AssertUnwindSafe};

/// Status codes of `quarvel_derive_error`.
const QUARVEL_OK: i32 = 0;
const QUARVEL_BAD_INPUT: i32 = 1;

extern "C" {
    // Never throws or unwinds; writes a buffer to release with quarvel_free.
    fn quarvel_derive_error(
        input: *const u8,
        input_len: usize,
        output: *mut *mut u8,
        output_len: *mut usize,
    ) -> i32;
    fn quarvel_free(buffer: *mut u8);
}

/// The derive behind `quarvel::Error`. Use it through the `quarvel` crate,
/// which documents every attribute; this crate is an implementation detail.
#[proc_macro_derive(Error, attributes(backtrace, error, from, source))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    let call_site = Span::call_site();
    // A panic in here (a bridge call rejecting a token) must not reach the
    // user as a bare panic, so it is turned into the internal-error message.
    match catch_unwind(AssertUnwindSafe(|| expand(input, call_site))) {
        Ok(Ok(tokens)) => tokens,
        Ok(Err(reason)) => internal_error(&reason),
        Err(payload) => internal_error(&panic_text(payload.as_ref())),
    }
}

fn expand(tokens: TokenStream, call_site: Span) -> Result<TokenStream, String> {
    let flat = input::flatten(tokens)?;
    let out = call_core(&flat.bytes)?;
    output::rebuild(out.bytes(), &flat.trees, call_site)
}

/// The expander's output buffer, released when dropped.
struct CoreBuffer {
    data: *mut u8,
    len: usize,
}

impl CoreBuffer {
    fn bytes(&self) -> &[u8] {
        if self.data.is_null() || self.len == 0 {
            &[]
        } else {
            // SAFETY: the core wrote `len` initialised bytes at `data`, which
            // stay valid until quarvel_free in drop.
            unsafe { std::slice::from_raw_parts(self.data, self.len) }
        }
    }
}

impl Drop for CoreBuffer {
    fn drop(&mut self) {
        if !self.data.is_null() {
            // SAFETY: `data` came from quarvel_derive_error and is freed once.
            unsafe { quarvel_free(self.data) }
        }
    }
}

fn call_core(input: &[u8]) -> Result<CoreBuffer, String> {
    let mut buffer = CoreBuffer {
        data: std::ptr::null_mut(),
        len: 0,
    };
    // SAFETY: `input` is a valid slice; the out-pointers point at live fields.
    let status = unsafe {
        quarvel_derive_error(
            input.as_ptr(),
            input.len(),
            &mut buffer.data,
            &mut buffer.len,
        )
    };
    match status {
        QUARVEL_OK => Ok(buffer),
        QUARVEL_BAD_INPUT => Err("the core rejected the input buffer".to_owned()),
        other => Err(format!("the core failed with status {other}")),
    }
}

fn panic_text(payload: &(dyn std::any::Any + Send)) -> String {
    if let Some(s) = payload.downcast_ref::<&str>() {
        format!("panic: {s}")
    } else if let Some(s) = payload.downcast_ref::<String>() {
        format!("panic: {s}")
    } else {
        "panic".to_owned()
    }
}

/// `::core::compile_error! { "quarvel: the derive failed internally: ..." }`
/// at the call site. Written as text and parsed, which gives every token the
/// call site's span.
fn internal_error(reason: &str) -> TokenStream {
    let message = Literal::string(&format!("quarvel: the derive failed internally: {reason}"));
    let code = format!("::core::compile_error! {{ {message} }}");
    // A well-formed macro call: parsing it cannot fail.
    code.parse().unwrap_or_default()
}
