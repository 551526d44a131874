//! Backtrace fields on any compiler: the type compiles, `From` captures a
//! backtrace into the field, and the field takes part in `source` and the
//! message like any other. Only handing the backtrace out through `provide`
//! needs nightly (tests/provide.rs); here the field is read directly.

#![cfg_attr(feature = "nightly", feature(error_generic_member_access))]

use quarvel::Error;
use std::backtrace::{Backtrace, BacktraceStatus};
use std::error::Error as _;
use std::io;
use std::num::ParseIntError;
use std::sync::Once;

// `Backtrace::capture` reads the environment once per process; every test
// here asks for capturing before its first conversion.
fn capture_backtraces() {
    static ENABLE: Once = Once::new();
    ENABLE.call_once(|| std::env::set_var("RUST_LIB_BACKTRACE", "1"));
}

fn io_error() -> io::Error {
    io::Error::other("disk gone")
}

/// A backtrace field recognised by its type, filled by `From`.
#[derive(Error, Debug)]
#[error("read failed")]
pub struct ReadError {
    #[from]
    source: io::Error,
    backtrace: Backtrace,
}

type Trace = Backtrace;

/// A backtrace field marked by the attribute, under a name the derive does
/// not recognise by itself.
#[derive(Error, Debug)]
#[error("parse failed: {0}")]
pub struct ParseError(#[from] ParseIntError, #[backtrace] Trace);

/// An optional backtrace field, filled with `Some` by `From`.
#[derive(Error, Debug)]
#[error("optional")]
pub struct OptionalTrace {
    #[from]
    source: io::Error,
    #[backtrace]
    trace: Option<Backtrace>,
}

/// The source itself marked `#[backtrace]`: its backtrace is the one asked for.
#[derive(Error, Debug)]
#[error("startup failed")]
pub struct StartupError {
    #[source]
    #[backtrace]
    cause: ReadError,
}

#[derive(Error, Debug)]
pub enum LoadError {
    #[error("cannot read")]
    Read {
        #[from]
        source: io::Error,
        backtrace: Backtrace,
    },
    #[error("bad number")]
    Number(#[from] ParseIntError, #[backtrace] Option<Backtrace>),
    #[error("startup")]
    Startup {
        #[source]
        #[backtrace]
        inner: ReadError,
    },
    #[error("at line {line}")]
    Located { line: u32, backtrace: Backtrace },
}

fn read() -> Result<(), ReadError> {
    Err(io_error())?
}

fn load_number() -> Result<u32, LoadError> {
    Ok("x".parse::<u32>()?)
}

#[test]
fn question_mark_captures_into_struct_fields() {
    capture_backtraces();
    let error = read().unwrap_err();
    assert_eq!(error.backtrace.status(), BacktraceStatus::Captured);
    assert_eq!(error.to_string(), "read failed");
    assert_eq!(error.source().unwrap().to_string(), "disk gone");

    let parse = ParseError::from("-".parse::<i32>().unwrap_err());
    assert_eq!(parse.1.status(), BacktraceStatus::Captured);
    assert_eq!(
        parse.to_string(),
        "parse failed: invalid digit found in string"
    );
    assert!(parse.source().unwrap().is::<ParseIntError>());

    let optional = OptionalTrace::from(io_error());
    let trace = optional.trace.as_ref().expect("filled by From");
    assert_eq!(trace.status(), BacktraceStatus::Captured);
    assert!(optional.source().is_some());
}

#[test]
fn a_backtrace_source_is_still_the_source() {
    capture_backtraces();
    let error = StartupError {
        cause: read().unwrap_err(),
    };
    let cause = error.source().unwrap();
    assert_eq!(cause.to_string(), "read failed");
    assert_eq!(cause.source().unwrap().to_string(), "disk gone");
    assert_eq!(error.cause.backtrace.status(), BacktraceStatus::Captured);
}

#[test]
fn enum_variants_capture_and_chain() {
    capture_backtraces();
    let unread = LoadError::from(io_error());
    let LoadError::Read { backtrace, .. } = &unread else {
        panic!("expected Read, got {unread:?}")
    };
    assert_eq!(backtrace.status(), BacktraceStatus::Captured);
    assert_eq!(unread.source().unwrap().to_string(), "disk gone");

    let number = load_number().unwrap_err();
    let LoadError::Number(_, Some(backtrace)) = &number else {
        panic!("expected Number with a backtrace, got {number:?}")
    };
    assert_eq!(backtrace.status(), BacktraceStatus::Captured);
    assert_eq!(number.to_string(), "bad number");

    let startup = LoadError::Startup {
        inner: read().unwrap_err(),
    };
    assert_eq!(startup.source().unwrap().to_string(), "read failed");

    let located = LoadError::Located {
        line: 7,
        backtrace: Backtrace::disabled(),
    };
    assert_eq!(located.to_string(), "at line 7");
    assert!(located.source().is_none());
}
