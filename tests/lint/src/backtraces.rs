//! Types with backtrace fields: `From` captures into them on every compiler,
//! and on nightly the generated code includes `provide`.

use quarvel::Error;
use std::backtrace::Backtrace;
use std::io;

/// A backtrace field found by its type.
#[derive(Error, Debug)]
#[error("own backtrace")]
pub struct Own {
    /// Offered through `provide`.
    pub backtrace: Backtrace,
}

/// A conversion that captures a backtrace.
#[derive(Error, Debug)]
#[error("converted")]
pub struct Converted {
    /// The cause.
    #[from]
    pub source: io::Error,
    /// Captured by `From`.
    pub backtrace: Backtrace,
}

/// A request handed on to the source.
#[derive(Error, Debug)]
#[error("forwarded")]
pub struct Forwarded {
    /// The cause, asked for its backtrace.
    #[source]
    #[backtrace]
    pub inner: Own,
    /// Not a backtrace field: optional and unmarked.
    pub other: Option<Backtrace>,
}

/// A generic source that is asked for its backtrace.
#[derive(Error, Debug)]
#[error("generic forwarded")]
pub struct GenericForwarded<E> {
    /// The cause, asked for its backtrace.
    #[backtrace]
    pub source: E,
}

/// Every way a variant can hold a backtrace.
#[derive(Error, Debug)]
pub enum Variants {
    /// No backtrace.
    #[error("plain")]
    Plain,
    /// Its own backtrace.
    #[error("own")]
    Own {
        /// Offered through `provide`.
        backtrace: Backtrace,
    },
    /// An optional, marked backtrace.
    #[error("optional")]
    Optional {
        /// Offered when present.
        #[backtrace]
        trace: Option<Backtrace>,
    },
    /// A source asked for its backtrace.
    #[error("through")]
    Through(
        #[source]
        #[backtrace]
        Own,
    ),
    /// A conversion that captures a backtrace.
    #[error("both")]
    Both {
        /// The cause.
        #[from]
        source: io::Error,
        /// Captured by `From`.
        backtrace: Backtrace,
    },
    /// An optional source asked for its backtrace.
    #[error("maybe")]
    Maybe {
        /// The cause, if any.
        #[source]
        #[backtrace]
        inner: Option<Own>,
    },
}
