//! Error types of a `#![no_std]` library, one of every shape the derive
//! accepts without `std`: messages naming fields, sources, `#[from]`,
//! transparent forwarding and generic types. Built alone
//! (`cargo test -p quarvel_no_std`), quarvel has no `std` either, so any
//! `std` path in the generated code fails this build. tests/chains.rs walks
//! their messages and source chains from a `std` crate.

#![no_std]

use core::fmt::Debug;
use core::num::{ParseIntError, TryFromIntError};
use core::str::Utf8Error;
use quarvel::Error;

/// A message with named-field shorthands, format specs and an argument.
#[derive(Error, Debug)]
#[error("register {name} at {address:#06x} holds {value:?}, {} over", .value - LIMIT)]
pub struct RegisterError {
    pub name: &'static str,
    pub address: u16,
    pub value: u32,
}

pub const LIMIT: u32 = 100;

/// A positional message and a unit struct.
#[derive(Error, Debug)]
#[error("sensor {0} answered {1}")]
pub struct SensorError(pub u8, pub i16);

#[derive(Error, Debug)]
#[error("bus timeout")]
pub struct Timeout;

/// A source by attribute, by name, and an optional one.
#[derive(Error, Debug)]
#[error("cannot decode frame {frame}")]
pub struct DecodeError {
    pub frame: u32,
    #[source]
    pub cause: Utf8Error,
}

#[derive(Error, Debug)]
#[error("bad setting")]
pub struct SettingError {
    pub source: Option<ParseIntError>,
}

/// Conversions, a transparent variant and a unit variant under an enum-level
/// message.
#[derive(Error, Debug)]
pub enum DeviceError {
    #[error("decode failed")]
    Decode(#[from] DecodeError),
    #[error("number out of range")]
    Range {
        #[from]
        source: TryFromIntError,
    },
    #[error(transparent)]
    Sensor(#[from] SensorError),
    #[error("device busy")]
    Busy,
}

/// A transparent struct over the enum: `Display` and `source` are its own.
#[derive(Error, Debug)]
#[error(transparent)]
pub struct PublicError(#[from] DeviceError);

/// Generic types: a generic source and a generic message field.
#[derive(Error, Debug)]
#[error("while {action}")]
pub struct Context<A, E> {
    pub action: A,
    pub source: E,
}

#[derive(Error, Debug)]
pub enum Either<L, R> {
    #[error(transparent)]
    Left(L),
    #[error("right side: {0}")]
    Right(#[source] R),
}

/// Reads a one-byte length from a text frame, converting the failures with
/// `?` through the generated `From` impls.
pub fn frame_length(frame: &[u8]) -> Result<u8, DeviceError> {
    let text = core::str::from_utf8(frame).map_err(|cause| DecodeError { frame: 0, cause })?;
    Ok(u8::try_from(text.len())?)
}
