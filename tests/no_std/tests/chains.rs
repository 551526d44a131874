//! The `no_std` library's errors seen from a `std` crate: they are
//! `std::error::Error`s, with the messages and source chains the derive
//! promises.

use quarvel_no_std::*;
use std::error::Error;

// The message of every error in the chain, outermost first.
fn chain(error: &dyn Error) -> Vec<String> {
    let mut messages = vec![error.to_string()];
    let mut cause = error.source();
    while let Some(inner) = cause {
        messages.push(inner.to_string());
        cause = inner.source();
    }
    messages
}

fn utf8_error() -> core::str::Utf8Error {
    let bytes = vec![0xff];
    core::str::from_utf8(&bytes).unwrap_err()
}

fn parse_error() -> core::num::ParseIntError {
    "x".parse::<u8>().unwrap_err()
}

#[test]
fn messages_format_their_fields() {
    let register = RegisterError {
        name: "CTRL",
        address: 0x1f,
        value: 130,
    };
    assert_eq!(
        register.to_string(),
        "register CTRL at 0x001f holds 130, 30 over"
    );
    assert_eq!(SensorError(3, -40).to_string(), "sensor 3 answered -40");
    assert_eq!(chain(&Timeout), ["bus timeout"]);
}

#[test]
fn sources_form_the_chain() {
    let decode = DecodeError {
        frame: 9,
        cause: utf8_error(),
    };
    assert_eq!(
        chain(&decode),
        ["cannot decode frame 9", &utf8_error().to_string()]
    );
    assert_eq!(chain(&SettingError { source: None }), ["bad setting"]);
    let setting = SettingError {
        source: Some(parse_error()),
    };
    assert_eq!(
        chain(&setting),
        ["bad setting", "invalid digit found in string"]
    );
}

#[test]
fn from_and_transparent_layers() {
    assert!(matches!(frame_length(b"abc"), Ok(3)));
    let decode = frame_length(&[0xff]).unwrap_err();
    assert_eq!(
        chain(&decode),
        [
            "decode failed",
            "cannot decode frame 0",
            &utf8_error().to_string()
        ]
    );
    let too_long = frame_length(&[b'a'; 300]).unwrap_err();
    assert!(matches!(too_long, DeviceError::Range { .. }));
    assert_eq!(chain(&too_long)[0], "number out of range");
    assert_eq!(chain(&too_long).len(), 2);

    // Transparent layers show the inner message and skip to its source.
    let public = PublicError::from(DeviceError::from(SensorError(1, 2)));
    assert_eq!(chain(&public), ["sensor 1 answered 2"]);
    let public = PublicError::from(decode);
    assert_eq!(
        chain(&public)[..2],
        ["decode failed", "cannot decode frame 0"]
    );
    assert_eq!(
        chain(&PublicError::from(DeviceError::Busy)),
        ["device busy"]
    );
}

#[test]
fn generic_types_chain_through_their_parameters() {
    let context = Context {
        action: "calibrating",
        source: Timeout,
    };
    assert_eq!(chain(&context), ["while calibrating", "bus timeout"]);
    let left: Either<Timeout, Timeout> = Either::Left(Timeout);
    assert_eq!(chain(&left), ["bus timeout"]);
    let right: Either<Timeout, SensorError> = Either::Right(SensorError(4, 5));
    assert_eq!(
        chain(&right),
        ["right side: sensor 4 answered 5", "sensor 4 answered 5"]
    );
}
