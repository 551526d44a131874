//! The viewer's C++ core, linked in by the build script: what the derive
//! makes of the items of one source file.

use std::ffi::{c_char, c_int, c_void};

/// What one result is.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Kind {
    /// The generated code of one item.
    Code,
    /// One diagnostic: `name:line:col: error: message`, the source line and
    /// a caret underline.
    Diagnostic,
}

/// One result, in source order.
#[derive(Debug)]
pub struct Event {
    pub kind: Kind,
    /// 1-based: the item's first line, or the diagnostic's line.
    pub line: u32,
    /// Ends with a line break.
    pub text: String,
}

/// The results for one file and the file's exit status: 0 when every item
/// expanded, 1 when there is a diagnostic, 2 when the text does not lex.
#[derive(Debug)]
pub struct Expansion {
    pub status: i32,
    pub events: Vec<Event>,
}

type Sink = extern "C" fn(*mut c_void, c_int, u32, *const c_char, usize);

extern "C" {
    fn quarvel_expand_file(
        name: *const c_char,
        name_len: usize,
        text: *const c_char,
        text_len: usize,
        context: *mut c_void,
        sink: Sink,
    ) -> c_int;
}

/// Runs the derive on every item of `text` that derives `Error`; `name` is
/// the file name shown in diagnostics.
pub fn expand_file(name: &str, text: &str) -> Result<Expansion, String> {
    let mut events: Vec<Event> = Vec::new();
    // SAFETY: both texts are valid for their lengths during the call, and
    // `context` points to `events`, which outlives the call and is only used
    // by `collect` while the call runs.
    let status = unsafe {
        quarvel_expand_file(
            name.as_ptr().cast(),
            name.len(),
            text.as_ptr().cast(),
            text.len(),
            std::ptr::addr_of_mut!(events).cast(),
            collect,
        )
    };
    if status < 0 {
        return Err(format!("internal failure of the expander on {name}"));
    }
    Ok(Expansion { status, events })
}

extern "C" fn collect(
    context: *mut c_void,
    kind: c_int,
    line: u32,
    text: *const c_char,
    len: usize,
) {
    // SAFETY: `context` is the `Vec<Event>` that `expand_file` passed, and
    // `text` points to `len` bytes owned by the core for this call.
    let (events, bytes) = unsafe {
        (
            &mut *context.cast::<Vec<Event>>(),
            std::slice::from_raw_parts(text.cast::<u8>(), len),
        )
    };
    events.push(Event {
        kind: if kind == 0 {
            Kind::Code
        } else {
            Kind::Diagnostic
        },
        line,
        text: String::from_utf8_lossy(bytes).into_owned(),
    });
}
