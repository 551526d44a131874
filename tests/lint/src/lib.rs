//! Error types of every shape the derive accepts, so that clippy and the
//! compiler's own lints see all of the generated code. Every public item is
//! documented, so `missing_docs` would fire on anything undocumented the
//! derive added; the derive's impls need no docs of their own.

#![deny(warnings)]
#![deny(missing_docs)]
#![deny(unused_qualifications)]
// Lints outside the default set that generated code could plausibly trip.
#![deny(
    rust_2018_idioms,
    unused_lifetimes,
    single_use_lifetimes,
    redundant_lifetimes,
    trivial_casts,
    trivial_numeric_casts,
    unused_results,
    let_underscore_drop,
    noop_method_call
)]
#![deny(clippy::all, clippy::pedantic)]
#![cfg_attr(feature = "nightly", feature(error_generic_member_access))]

/// Types with backtrace fields (their `provide` methods only on nightly).
pub mod backtraces;

use quarvel::Error;
use std::fmt::Debug;
use std::io;
use std::path::PathBuf;

/// A unit struct with a plain message.
#[derive(Error, Debug)]
#[error("unit")]
pub struct Unit;

/// Positional fields in the message.
#[derive(Error, Debug)]
#[error("tuple {0} {1:?}")]
pub struct Tuple(pub u8, pub String);

/// Named fields with several format specs, one of them a path.
#[derive(Error, Debug)]
#[error("named {path} {path:?} {count:>4} {count:#x}")]
pub struct Named {
    /// Shown through `Path::display` and `Debug`.
    pub path: PathBuf,
    /// Shown padded and in hex.
    pub count: u32,
}

/// Extra arguments using the field shorthand and `self`.
#[derive(Error, Debug)]
#[error("args {} {}", .count + 1, self.count)]
pub struct Arguments {
    /// Used by both arguments.
    pub count: u32,
}

/// An explicit named argument beside a field shorthand.
#[derive(Error, Debug)]
#[error("{name} has {len} bytes", len = .name.len())]
pub struct ExplicitName {
    /// Shown as itself and measured.
    pub name: String,
}

/// A source marked with `#[source]`.
#[derive(Error, Debug)]
#[error("with source")]
pub struct WithSource {
    /// The cause.
    #[source]
    pub cause: io::Error,
}

/// A source found by its name, optional.
#[derive(Error, Debug)]
#[error("named source")]
pub struct NamedSource {
    /// The cause, if any.
    pub source: Option<io::Error>,
}

/// A boxed trait object as the source.
#[derive(Error, Debug)]
#[error("boxed source")]
pub struct BoxedSource {
    /// The cause.
    pub source: Box<dyn std::error::Error + Send + Sync + 'static>,
}

/// A transparent tuple struct with a conversion.
#[derive(Error, Debug)]
#[error(transparent)]
pub struct Transparent(#[from] io::Error);

/// A transparent struct with a named field.
#[derive(Error, Debug)]
#[error(transparent)]
pub struct TransparentNamed {
    inner: Box<dyn std::error::Error + Send + Sync>,
}

/// A conversion into an optional source.
#[derive(Error, Debug)]
#[error("from option")]
pub struct FromOption {
    /// Filled with `Some` by `From`.
    #[from]
    pub source: Option<std::fmt::Error>,
}

/// Every kind of variant.
#[derive(Error, Debug)]
pub enum Kinds {
    /// A unit variant.
    #[error("unit variant")]
    Unit,
    /// A tuple variant.
    #[error("tuple variant {0}")]
    Tuple(i32),
    /// A struct variant.
    #[error("struct variant {name}")]
    Struct {
        /// Shown in the message.
        name: String,
    },
    /// A conversion.
    #[error("io")]
    Io(#[from] io::Error),
    /// A marked source beside another field.
    #[error("parse {input}")]
    Parse {
        /// Shown in the message.
        input: String,
        /// The cause.
        #[source]
        cause: std::num::ParseIntError,
    },
    /// A transparent variant.
    #[error(transparent)]
    Other(Transparent),
}

/// An enum-level message with one variant overriding it.
#[derive(Error, Debug)]
#[error("shared message")]
pub enum Shared {
    /// Uses the enum's message.
    A,
    /// Uses the enum's message; its field is unused there.
    B(u8),
    /// Has its own message.
    #[error("own {0}")]
    C(u8),
}

/// An enum-level `transparent`.
#[derive(Error, Debug)]
#[error(transparent)]
pub enum AllTransparent {
    /// Forwards to an I/O error.
    Io(io::Error),
    /// Forwards to a formatting error.
    Fmt(#[from] std::fmt::Error),
}

/// An enum without variants.
#[derive(Error, Debug)]
pub enum Empty {}

/// An enum without messages, displayed by hand.
#[derive(Error, Debug)]
pub enum NoMessages {
    /// First.
    A,
    /// Second.
    B,
}

impl std::fmt::Display for NoMessages {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.write_str("no messages")
    }
}

/// A generic field shown with two traits.
#[derive(Error, Debug)]
#[error("generic {value} {value:?}")]
pub struct Generic<T> {
    /// Needs `Display` and `Debug`.
    pub value: T,
}

/// A generic source.
#[derive(Error, Debug)]
#[error("generic source")]
pub struct GenericSource<E> {
    /// Needs `Error + 'static`.
    pub source: E,
}

/// A generic optional source and a hex-formatted generic field.
#[derive(Error, Debug)]
#[error("code {code:#x}")]
pub struct GenericOptionalSource<C, E>
where
    C: Copy,
{
    /// Needs `LowerHex`.
    pub code: C,
    /// Needs `E: Error + 'static`.
    pub source: Option<E>,
}

/// A generic transparent struct.
#[derive(Error, Debug)]
#[error(transparent)]
pub struct GenericTransparent<E>(pub E);

/// A generic enum with its own where-clause.
#[derive(Error, Debug)]
pub enum GenericEnum<T, E>
where
    T: Clone,
{
    /// A generic value.
    #[error("value {0}")]
    Value(T),
    /// A generic transparent variant.
    #[error(transparent)]
    Inner(E),
    /// A conversion into an optional source.
    #[error("from")]
    From(#[from] Option<io::Error>),
}

/// A borrowed field.
#[derive(Error, Debug)]
#[error("borrowed {message}")]
pub struct Borrowed<'a> {
    /// Borrowed text.
    pub message: &'a str,
}

/// A lifetime and a type parameter together, with a `'static` source.
#[derive(Error, Debug)]
#[error("{label}: {detail}")]
pub struct Mixed<'a, D: Debug> {
    /// Borrowed text.
    pub label: &'a str,
    /// Needs `Display` besides its declared `Debug`.
    pub detail: D,
    /// The cause.
    pub source: io::Error,
}

/// A const parameter used in the message.
#[derive(Error, Debug)]
#[error("const {}", N)]
pub struct Const<const N: usize>(pub [u8; N]);

/// An underscore-prefixed field used in the message.
#[derive(Error, Debug)]
#[error("underscore {_private}")]
pub struct Underscore {
    _private: u8,
}

/// A raw identifier as a field name.
#[derive(Error, Debug)]
#[error("{r#type}")]
pub struct Raw {
    /// Named with a keyword.
    pub r#type: String,
}

/// A deprecated field read by the generated code.
#[derive(Error, Debug)]
#[error("deprecated {old}")]
pub struct UsesDeprecated {
    /// Deprecated, but still shown.
    #[deprecated = "kept for the lint check"]
    pub old: u8,
}

/// Deprecated fields read and written by the generated code of an enum.
// (A deprecated source field of a struct is left out: the struct's generated
// `source` method reads it without allowing `deprecated`.)
#[derive(Error, Debug)]
pub enum DeprecatedFields {
    /// A deprecated conversion target.
    #[error("deprecated source")]
    Converted {
        /// Deprecated, but still converted into and returned as the source.
        #[deprecated = "kept for the lint check"]
        #[from]
        source: std::fmt::Error,
    },
    /// A deprecated field in the message.
    #[error("deprecated {count}")]
    Shown {
        /// Deprecated, but still shown.
        #[deprecated = "kept for the lint check"]
        count: u8,
    },
}
