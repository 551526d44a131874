//! Error types of every shape the derive accepts, so that clippy and the
//! compiler's own lints see all of the generated code.

#![deny(warnings)]
#![deny(unused_qualifications)]
#![deny(clippy::all, clippy::pedantic)]
#![cfg_attr(feature = "nightly", feature(error_generic_member_access))]

#[cfg(feature = "nightly")]
pub mod backtraces;

use quarvel::Error;
use std::fmt::Debug;
use std::io;
use std::path::PathBuf;

#[derive(Error, Debug)]
#[error("unit")]
pub struct Unit;

#[derive(Error, Debug)]
#[error("tuple {0} {1:?}")]
pub struct Tuple(pub u8, pub String);

#[derive(Error, Debug)]
#[error("named {path} {path:?} {count:>4} {count:#x}")]
pub struct Named {
    pub path: PathBuf,
    pub count: u32,
}

#[derive(Error, Debug)]
#[error("args {} {}", .count + 1, self.count)]
pub struct Arguments {
    pub count: u32,
}

#[derive(Error, Debug)]
#[error("with source")]
pub struct WithSource {
    #[source]
    pub cause: io::Error,
}

#[derive(Error, Debug)]
#[error("named source")]
pub struct NamedSource {
    pub source: Option<io::Error>,
}

#[derive(Error, Debug)]
#[error(transparent)]
pub struct Transparent(#[from] io::Error);

#[derive(Error, Debug)]
#[error(transparent)]
pub struct TransparentNamed {
    inner: Box<dyn std::error::Error + Send + Sync>,
}

#[derive(Error, Debug)]
#[error("from option")]
pub struct FromOption {
    #[from]
    pub source: Option<std::fmt::Error>,
}

#[derive(Error, Debug)]
pub enum Kinds {
    #[error("unit variant")]
    Unit,
    #[error("tuple variant {0}")]
    Tuple(i32),
    #[error("struct variant {name}")]
    Struct { name: String },
    #[error("io")]
    Io(#[from] io::Error),
    #[error("parse {input}")]
    Parse {
        input: String,
        #[source]
        cause: std::num::ParseIntError,
    },
    #[error(transparent)]
    Other(Transparent),
}

#[derive(Error, Debug)]
#[error("shared message")]
pub enum Shared {
    A,
    B(u8),
    #[error("own {0}")]
    C(u8),
}

#[derive(Error, Debug)]
#[error(transparent)]
pub enum AllTransparent {
    Io(io::Error),
    Fmt(#[from] std::fmt::Error),
}

#[derive(Error, Debug)]
pub enum Empty {}

#[derive(Error, Debug)]
pub enum NoMessages {
    A,
    B,
}

impl std::fmt::Display for NoMessages {
    fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
        f.write_str("no messages")
    }
}

#[derive(Error, Debug)]
#[error("generic {value} {value:?}")]
pub struct Generic<T> {
    pub value: T,
}

#[derive(Error, Debug)]
#[error("generic source")]
pub struct GenericSource<E> {
    pub source: E,
}

#[derive(Error, Debug)]
pub enum GenericEnum<T, E>
where
    T: Clone,
{
    #[error("value {0}")]
    Value(T),
    #[error(transparent)]
    Inner(E),
    #[error("from")]
    From(#[from] Option<io::Error>),
}

#[derive(Error, Debug)]
#[error("borrowed {message}")]
pub struct Borrowed<'a> {
    pub message: &'a str,
}

#[derive(Error, Debug)]
#[error("const {}", N)]
pub struct Const<const N: usize>(pub [u8; N]);

#[derive(Error, Debug)]
#[error("underscore {_private}")]
pub struct Underscore {
    _private: u8,
}

#[derive(Error, Debug)]
#[error("{r#type}")]
pub struct Raw {
    pub r#type: String,
}

#[derive(Error, Debug)]
#[error("deprecated {old}")]
pub struct UsesDeprecated {
    #[deprecated = "kept for the lint check"]
    pub old: u8,
}
