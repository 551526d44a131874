//! Types whose generated code includes `provide`.

use quarvel::Error;
use std::backtrace::Backtrace;
use std::io;

#[derive(Error, Debug)]
#[error("own backtrace")]
pub struct Own {
    pub backtrace: Backtrace,
}

#[derive(Error, Debug)]
#[error("converted")]
pub struct Converted {
    #[from]
    pub source: io::Error,
    pub backtrace: Backtrace,
}

#[derive(Error, Debug)]
#[error("forwarded")]
pub struct Forwarded {
    #[source]
    #[backtrace]
    pub inner: Own,
    pub other: Option<Backtrace>,
}

#[derive(Error, Debug)]
pub enum Variants {
    #[error("plain")]
    Plain,
    #[error("own")]
    Own { backtrace: Backtrace },
    #[error("optional")]
    Optional { #[backtrace] trace: Option<Backtrace> },
    #[error("through")]
    Through(#[source] #[backtrace] Own),
    #[error("both")]
    Both { #[from] source: io::Error, backtrace: Backtrace },
    #[error("maybe")]
    Maybe { #[source] #[backtrace] inner: Option<Own> },
}
