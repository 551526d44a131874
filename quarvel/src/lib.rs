//! Derive [`Error`](core::error::Error), [`Display`](core::fmt::Display) and
//! [`From`] for your own error types, in `std` and `#![no_std]` crates.
//!
//! Put `#[derive(Error)]` on a struct or an enum, write its message in an
//! `#[error("...")]` attribute, and mark the field that caused it with
//! `#[source]` or `#[from]`. The derive writes the implementations you would
//! otherwise write by hand; it adds nothing to your type's public interface
//! that a hand-written error would not have, so switching to or away from it
//! is not a breaking change for your users.
//!
//! ```
//! use quarvel::Error;
//! use std::path::PathBuf;
//!
//! #[derive(Error, Debug)]
//! pub enum ConfigError {
//!     #[error("cannot read {path}")]
//!     Read {
//!         path: PathBuf,
//!         #[source]
//!         cause: std::io::Error,
//!     },
//!     #[error("line {line}: `{key}` is not a known setting")]
//!     UnknownKey { line: usize, key: String },
//!     #[error("bad port number")]
//!     Port(#[from] std::num::ParseIntError),
//! }
//!
//! fn port(text: &str) -> Result<u16, ConfigError> {
//!     Ok(text.trim().parse()?) // `?` converts through the derived `From`
//! }
//!
//! let error = port("80x").unwrap_err();
//! assert_eq!(error.to_string(), "bad port number");
//! let cause = std::error::Error::source(&error).expect("the parse error");
//! assert_eq!(cause.to_string(), "invalid digit found in string");
//!
//! let error = ConfigError::UnknownKey { line: 3, key: "colour".into() };
//! assert_eq!(error.to_string(), "line 3: `colour` is not a known setting");
//! ```
//!
//! The derive only writes code against the standard library and this crate,
//! so your crate needs `quarvel` as a dependency (under that name) and nothing
//! else. Every attribute below is optional except that a type needs a
//! message — `#[error("...")]` or `#[error(transparent)]` — to get a
//! `Display` implementation; without one you write `Display` yourself.
//!
//! # Messages: `#[error("...")]`
//!
//! On a struct, or on each variant of an enum, `#[error("format", args...)]`
//! is the body of `Display`: it takes the same format strings and arguments
//! as [`format!`](std::format), with shorthands for the type's own fields.
//!
//! - `{name}` shows the named field `name`; `{0}`, `{1}`, ... show the fields
//!   of a tuple struct or tuple variant.
//! - Any format spec may follow: `{name:?}`, `{0:>8}`, `{code:#06x}`,
//!   `{ratio:.2}`. The same field may be shown several times with different
//!   specs.
//! - Fields of type [`Path`](std::path::Path) or
//!   [`PathBuf`](std::path::PathBuf) are shown with
//!   [`Path::display`](std::path::Path::display) wherever they are formatted
//!   with `Display` (`{path}`, `{path:>20}`); `{path:?}` shows their `Debug`
//!   form as usual.
//! - Extra arguments after the format string are ordinary expressions in
//!   which `.name` and `.0` stand for the fields, as in
//!   `#[error("{} items", .items.len())]`. They may also use `self`.
//! - An explicit named argument (`#[error("{code}", code = ...)]`) takes
//!   precedence over the field of the same name.
//! - `{{` and `}}` are literal braces, and a name that is not a field refers
//!   to whatever that name means where the type is declared (a constant, a
//!   static, a const generic parameter). A misspelt field name is therefore
//!   reported by the compiler as ``cannot find value `indx` in this scope``,
//!   underlining the message.
//!
//! ```
//! use quarvel::Error;
//! use std::path::PathBuf;
//!
//! const LIMIT: usize = 16;
//!
//! #[derive(Error, Debug)]
//! #[error("{path}: {count:>3} entries, at most {LIMIT} allowed ({} too many)", .count - LIMIT)]
//! pub struct TooManyEntries {
//!     path: PathBuf,
//!     count: usize,
//! }
//!
//! #[derive(Error, Debug)]
//! #[error("status {0:#06x} from {1:?} (class {class})", class = .0 / 100)]
//! pub struct Status(u16, String);
//!
//! #[derive(Error, Debug)]
//! #[error("{{{name}}} is empty; names: {}", .all.join(", "))]
//! pub struct EmptyGroup {
//!     name: String,
//!     all: Vec<String>,
//! }
//!
//! let error = TooManyEntries { path: PathBuf::from("/etc/app.d"), count: 20 };
//! assert_eq!(error.to_string(), "/etc/app.d:  20 entries, at most 16 allowed (4 too many)");
//!
//! let error = Status(503, "backend".into());
//! assert_eq!(error.to_string(), r#"status 0x01f7 from "backend" (class 5)"#);
//!
//! let error = EmptyGroup { name: "admins".into(), all: vec!["admins".into(), "staff".into()] };
//! assert_eq!(error.to_string(), "{admins} is empty; names: admins, staff");
//! ```
//!
//! ## Enums
//!
//! Each variant carries its own message. A message on the enum itself serves
//! every variant that has none of its own, and is formatted against that
//! variant's fields. When the enum or any variant has a message, every
//! variant needs one (its own, the enum's, or `transparent`); when none has,
//! the enum gets no `Display` implementation and you write it yourself.
//!
//! ```
//! use quarvel::Error;
//!
//! #[derive(Error, Debug)]
//! #[error("request failed with code {0}")]
//! pub enum RequestError {
//!     NotFound(u16),
//!     Forbidden(u16),
//!     #[error("the server is busy, retry in {seconds}s")]
//!     Busy { seconds: u32 },
//! }
//!
//! assert_eq!(RequestError::NotFound(404).to_string(), "request failed with code 404");
//! assert_eq!(RequestError::Busy { seconds: 30 }.to_string(), "the server is busy, retry in 30s");
//! ```
//!
//! # The cause: `#[source]`
//!
//! The field marked `#[source]` is what [`Error::source`](core::error::Error::source)
//! returns, so that reporters can walk the chain of causes. A field named
//! `source` is the source without the attribute. The field may hold any
//! error type, a `Box<dyn Error + Send + Sync>`, or an `Option` of either
//! (an empty `Option` means there is no source).
//!
//! ```
//! use quarvel::Error;
//! use std::error::Error as _;
//!
//! #[derive(Error, Debug)]
//! #[error("cannot load plugin {name}")]
//! pub struct PluginError {
//!     name: String,
//!     #[source]
//!     cause: Box<dyn std::error::Error + Send + Sync>,
//! }
//!
//! #[derive(Error, Debug)]
//! #[error("lookup failed")]
//! pub struct LookupError {
//!     source: Option<std::io::Error>, // the source by its name
//! }
//!
//! let error = PluginError { name: "zip".into(), cause: "bad header".into() };
//! assert_eq!(error.source().unwrap().to_string(), "bad header");
//!
//! assert!(LookupError { source: None }.source().is_none());
//! let error = LookupError { source: Some(std::io::Error::other("timed out")) };
//! assert_eq!(error.source().unwrap().to_string(), "timed out");
//! ```
//!
//! # Conversions: `#[from]`
//!
//! `#[from]` on a field makes it the source and also generates
//! `impl From<FieldType> for YourError`, so that `?` converts the inner error.
//! The struct or variant may have no other fields than that one and, at
//! most, a backtrace field (which the conversion fills, see
//! [below](#backtraces-and-provide)). A `#[from]` field of type `Option<E>`
//! gives `From<E>`, wrapping the value in `Some`. Two variants of one enum
//! cannot both convert from the same type.
//!
//! ```
//! use quarvel::Error;
//!
//! #[derive(Error, Debug)]
//! pub enum ReadError {
//!     #[error("I/O error")]
//!     Io(#[from] std::io::Error),
//!     #[error("not UTF-8")]
//!     Utf8 {
//!         #[from]
//!         source: std::string::FromUtf8Error,
//!     },
//! }
//!
//! fn read(bytes: Vec<u8>) -> Result<String, ReadError> {
//!     Ok(String::from_utf8(bytes)?)
//! }
//!
//! assert!(matches!(read(vec![0xff]), Err(ReadError::Utf8 { .. })));
//! let error: ReadError = std::io::Error::other("disk gone").into();
//! assert_eq!(error.to_string(), "I/O error");
//! ```
//!
//! # Forwarding: `#[error(transparent)]`
//!
//! `#[error(transparent)]` forwards both `Display` and `source` to the type's
//! only field, without adding a message of its own. It suits an "anything
//! else" variant, and an opaque public error type whose inner representation
//! stays private and free to change.
//!
//! ```
//! use quarvel::Error;
//! use std::error::Error as _;
//!
//! #[derive(Error, Debug)]
//! #[error(transparent)]
//! pub struct PublicError(#[from] Inner);
//!
//! #[derive(Error, Debug)]
//! enum Inner {
//!     #[error("connection reset")]
//!     Reset,
//!     #[error(transparent)]
//!     Other(#[from] std::io::Error),
//! }
//!
//! let error = PublicError::from(Inner::Reset);
//! assert_eq!(error.to_string(), "connection reset");
//!
//! // A transparent layer's `source` is the inner error's own `source`.
//! let io = std::io::Error::other("refused");
//! let error = PublicError::from(Inner::from(io));
//! assert_eq!(error.to_string(), "refused");
//! assert!(error.source().is_none());
//! ```
//!
//! A transparent type or variant has exactly one field, which must not be
//! marked `#[source]`; it may be marked `#[from]`. An `#[error(transparent)]`
//! on an enum applies to every variant that has no message of its own.
//!
//! # Backtraces and `provide`
//!
//! A field marked `#[backtrace]`, or a field whose type is named `Backtrace`
//! (`std::backtrace::Backtrace`), is the error's backtrace. Such a field
//! works on every compiler: when a `#[from]` field stands beside it, the
//! generated `From` implementation captures a new backtrace
//! ([`Backtrace::capture`](std::backtrace::Backtrace::capture)) into it, so
//! `?` records where the conversion happened, and you read the field like
//! any other. A `#[backtrace]` field may also be an `Option<Backtrace>`,
//! which `From` fills with `Some`.
//!
//! ```
//! # #![cfg_attr(quarvel_nightly, feature(error_generic_member_access))]
//! use quarvel::Error;
//! use std::backtrace::Backtrace;
//!
//! #[derive(Error, Debug)]
//! #[error("read failed")]
//! pub struct ReadError {
//!     #[from]
//!     source: std::io::Error,
//!     backtrace: Backtrace, // captured by `From`
//! }
//!
//! fn read() -> Result<(), ReadError> {
//!     Err(std::io::Error::other("disk gone"))?
//! }
//!
//! let error = read().unwrap_err();
//! assert_eq!(error.to_string(), "read failed");
//! // Captured where `?` converted, when RUST_BACKTRACE or RUST_LIB_BACKTRACE asks for it.
//! eprintln!("{}", error.backtrace);
//! ```
//!
//! On a compiler that accepts the unstable `error_generic_member_access`
//! feature (nightly, or `RUSTC_BOOTSTRAP=1`), the backtrace is also offered
//! through the [`Error::provide`](core::error::Error) method, so a reporter
//! can ask any error in a chain for its backtrace with
//! `core::error::request_ref`. When the source field is itself marked
//! `#[backtrace]`, the request is handed on to the source instead, which
//! then offers its own backtrace. This crate detects at build time whether
//! the compiler accepts the feature and generates `provide` only then; your
//! crate needs `#![feature(error_generic_member_access)]` on such a
//! compiler. Enable the `nightly` feature of `quarvel` to make the build fail
//! with a clear message where the compiler does not accept it.
//!
//! ```
//! # #![cfg_attr(quarvel_nightly, feature(error_generic_member_access))]
//! # #[cfg(quarvel_nightly)]
//! # fn main() {
//! // #![feature(error_generic_member_access)] at the top of your crate
//! use quarvel::Error;
//! use std::backtrace::Backtrace;
//! use std::error::request_ref;
//!
//! #[derive(Error, Debug)]
//! #[error("cannot open the database")]
//! pub struct OpenError {
//!     #[from]
//!     source: std::io::Error,
//!     backtrace: Backtrace, // filled by `From`, offered by `provide`
//! }
//!
//! #[derive(Error, Debug)]
//! #[error("startup failed")]
//! pub struct StartupError {
//!     #[source]
//!     #[backtrace] // ask the source for its backtrace
//!     cause: OpenError,
//! }
//!
//! fn open() -> Result<(), OpenError> {
//!     Err(std::io::Error::other("locked"))?
//! }
//!
//! let error = StartupError { cause: open().unwrap_err() };
//! let backtrace = request_ref::<Backtrace>(&error).expect("offered by the source");
//! assert!(std::ptr::eq(backtrace, &error.cause.backtrace));
//! # }
//! # #[cfg(not(quarvel_nightly))]
//! # fn main() {}
//! ```
//!
//! # Generic types
//!
//! Generic error types need no hand-written bounds for the derive: each
//! generated implementation gets the `where` clause that its own code needs,
//! inferred from how the fields that mention a type parameter are used.
//!
//! - A field shown as `{field}` needs `T: Display`, one shown as `{field:?}`
//!   needs `T: Debug`, `{field:x}` needs `T: LowerHex`, and so on, on the
//!   `Display` implementation.
//! - A source field of type `T` (or `Option<T>`) needs
//!   `T: std::error::Error + 'static`; a transparent field needs
//!   `T: std::error::Error`.
//! - The `Error` implementation of a generic type also asks
//!   `Self: Debug + Display`, which `Error` itself requires.
//!
//! So the type is an error, and can be shown, exactly for the parameters for
//! which that makes sense; your own `where` clause comes first and is kept.
//!
//! ```
//! use quarvel::Error;
//! use std::error::Error as _;
//!
//! #[derive(Error, Debug)]
//! #[error("cannot parse {input:?} as {kind}")]
//! pub struct ParseError<K, E> {
//!     input: String,
//!     kind: K,
//!     source: E,
//! }
//! // Display needs `K: Display`; Error also needs `E: Error + 'static`.
//!
//! let error = ParseError { input: "1.5".into(), kind: "an integer", source: "1.5".parse::<i32>().unwrap_err() };
//! assert_eq!(error.to_string(), r#"cannot parse "1.5" as an integer"#);
//! assert!(error.source().is_some());
//!
//! // A kind without `Display` is still a value, just not an error.
//! #[derive(Debug)]
//! struct Opaque;
//! let plain = ParseError { input: String::new(), kind: Opaque, source: () };
//! assert_eq!(plain.input, "");
//! ```
//!
//! Lifetime and const parameters work too; a source field must not borrow
//! with a non-`'static` lifetime, because `Error::source` returns a
//! `'static` trait object.
//!
//! # Writing `Display` yourself
//!
//! Without any message the derive writes only the `Error` implementation
//! (with its `source`), and `Display` is yours:
//!
//! ```
//! use quarvel::Error;
//! use std::fmt;
//!
//! #[derive(Error, Debug)]
//! pub struct Timeout {
//!     millis: u64,
//! }
//!
//! impl fmt::Display for Timeout {
//!     fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
//!         write!(f, "timed out after {:.1}s", self.millis as f64 / 1000.0)
//!     }
//! }
//!
//! assert_eq!(Timeout { millis: 1500 }.to_string(), "timed out after 1.5s");
//! ```
//!
//! # Mistakes are compile errors
//!
//! Attributes in the wrong place or in unsupported combinations are rejected
//! with a message that points at the attribute, field or variant at fault,
//! for example:
//!
//! ```compile_fail
//! use quarvel::Error;
//!
//! #[derive(Error, Debug)]
//! #[error("two causes")]
//! pub struct TwoCauses {
//!     #[from]
//!     first: std::io::Error,
//!     #[from] // error: duplicate #[from] attribute
//!     second: std::fmt::Error,
//! }
//! ```
//!
//! ```compile_fail
//! use quarvel::Error;
//!
//! #[derive(Error, Debug)]
//! pub enum Mixed {
//!     #[error("has a message")]
//!     A,
//!     B, // error: missing #[error("...")] display attribute
//! }
//! ```
//!
//! The rejected type still gets placeholder `Error` and `Display`
//! implementations (`Display` only where a message asked for one), and an
//! enum keeps the `From` conversions of its variants that are not at fault, so
//! the rest of the crate keeps compiling and only the real problem is
//! reported.
//!
//! # Cargo features
//!
//! - `std` (default): the display adapters for `Path` and `PathBuf` fields.
//!   Without it the crate is `#![no_std]`, and the derive still writes every
//!   implementation for `#![no_std]` crates: it names the error trait as
//!   `core::error::Error` (stable since Rust 1.81), which is the same trait
//!   as `std::error::Error`. Backtrace fields need `std`, as `Backtrace` does.
//! - `nightly`: require `provide` support (see
//!   [Backtraces and `provide`](#backtraces-and-provide)). Without it the
//!   support is still turned on whenever the compiler accepts it.
//!
//! # Seeing the generated code
//!
//! Three ways, for different questions:
//!
//! - `cargo quarvel-expand`, the repository's expansion viewer (install it
//!   with `cargo install --path cargo-quarvel-expand` from a checkout): run in
//!   a crate's folder, it prints the code of every `Error` derive of the
//!   crate under `// file:line` headers, laid out by rustfmt; given a file,
//!   that file's. It runs the derive outside the compiler, on stable,
//!   without building the crate or its dependencies, and shows a rejected
//!   declaration's errors with the source line and carets.
//! - `cargo +nightly rustc -- -Zunpretty=expanded` (or the `cargo expand`
//!   tool, which wraps it): the whole crate after every macro, this derive's
//!   and all others, from the compiler itself; needs a nightly toolchain and
//!   the crate's dependencies built.
//! - rust-analyzer's "Expand macro recursively" command in the editor, on
//!   the `#[derive(Error)]` line: one item's expansion, where you are.

#![no_std]
#![cfg_attr(quarvel_nightly, feature(error_generic_member_access))]
// The documentation links to `std` items, which a build without `std` cannot see.
#![cfg_attr(not(feature = "std"), allow(rustdoc::broken_intra_doc_links))]

#[cfg(feature = "std")]
extern crate std;

#[cfg(all(feature = "nightly", not(quarvel_nightly)))]
compile_error!(
    "the `nightly` feature of quarvel needs a compiler that accepts \
     `#![feature(error_generic_member_access)]` (a nightly toolchain, or RUSTC_BOOTSTRAP=1)"
);

/// Derives `core::error::Error` (the same trait as `std::error::Error`), and
/// `Display` and `From` where asked for.
///
/// Helper attributes, described with examples in the [crate documentation](crate):
///
/// | Attribute | Where | Effect |
/// |---|---|---|
/// | `#[error("format", args...)]` | struct, enum, variant | the `Display` message; `{field}`, `{0}` and `.field` name the fields |
/// | `#[error(transparent)]` | struct, enum, variant | forwards `Display` and `source` to the only field |
/// | `#[source]` | field | the field `source()` returns (a field named `source` is one by default) |
/// | `#[from]` | field | the source, plus `impl From<FieldType>` |
/// | `#[backtrace]` | field | the backtrace, filled by `From` and, on nightly, offered through `provide` (a `Backtrace` field is one by default) |
///
/// ```
/// use quarvel::Error;
///
/// #[derive(Error, Debug)]
/// #[error("invalid header {name:?} (expected {expected})")]
/// pub struct HeaderError {
///     name: String,
///     expected: &'static str,
/// }
///
/// let error = HeaderError { name: "Host".into(), expected: "one value" };
/// assert_eq!(error.to_string(), r#"invalid header "Host" (expected one value)"#);
/// ```
#[doc(inline)]
pub use quarvel_impl::Error;

mod as_display;
mod as_dyn_error;
#[cfg(quarvel_nightly)]
mod provide;
mod provide_fn;

/// Items named by the generated code. Not part of the public interface.
///
/// The traits are deliberately not sealed: a sealing supertrait is one more
/// obligation for rustc to prove at every generated call, which users pay
/// for in every `cargo check`, and the module is hidden anyway.
#[doc(hidden)]
pub mod __private {
    pub use crate::__quarvel_provide_fn as provide_fn;
    pub use crate::as_display::AsDisplay;
    pub use crate::as_dyn_error::{AsDynError, IsError, NotAnError};
    #[cfg(quarvel_nightly)]
    pub use crate::provide::QuarvelProvide;
}
