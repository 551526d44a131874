//! Error types written by `macro_rules!` macros. The macro hands its
//! fragments over inside invisible groups (`$msg:literal`, `$msg:expr`,
//! `$t:ty`, `$v:vis`), and the derive has to read through them.
//!
//! The generated code names the field bindings with the spans of the message
//! literal and of the fields, so a message that mentions a field comes from
//! the same place as the field's name (both from the invocation, or both
//! from the macro body): macro hygiene keeps names of different origins apart.

#![allow(dead_code)]

use std::error::Error as _;

macro_rules! message_error {
    ($v:vis $name:ident { $field:ident }, $msg:literal) => {
        #[derive(quarvel::Error, Debug)]
        #[error($msg)]
        $v struct $name {
            $v $field: u32,
        }
    };
}

message_error!(pub CodeError { code }, "failed with code {code}");
message_error!(PlainError { code }, "plain failure");

macro_rules! expr_error {
    ($name:ident, $msg:expr, [$($args:tt)*], $t:ty) => {
        #[derive(quarvel::Error, Debug)]
        #[error($msg, $($args)*)]
        struct $name($t);
    };
}

expr_error!(ExprError, "value {} of {}", [.0, stringify!(.0)], u8);

macro_rules! wrapper_enum {
    ($name:ident { $($variant:ident($t:ty) => $msg:literal),* $(,)? }) => {
        #[derive(quarvel::Error, Debug)]
        enum $name {
            $(
                #[error($msg)]
                $variant(#[source] $t),
            )*
        }
    };
}

wrapper_enum!(Wrapped {
    Io(std::io::Error) => "i/o failed: {0}",
    Parse(std::num::ParseIntError) => "bad number",
});

macro_rules! transparent_error {
    ($name:ident, $t:ty) => {
        #[derive(quarvel::Error, Debug)]
        #[error(transparent)]
        struct $name(#[from] $t);
    };
}

transparent_error!(Forwarded, std::io::Error);

#[test]
fn messages_from_literal_fragments() {
    assert_eq!(CodeError { code: 7 }.to_string(), "failed with code 7");
    assert_eq!(PlainError { code: 0 }.to_string(), "plain failure");
}

#[test]
fn messages_from_expression_fragments_with_arguments() {
    assert_eq!(ExprError(42).to_string(), "value 42 of _0");
}

#[test]
fn enum_variants_from_repetitions() {
    let io = Wrapped::Io(std::io::Error::new(std::io::ErrorKind::Other, "disk"));
    assert_eq!(io.to_string(), "i/o failed: disk");
    assert!(io.source().is_some());
    let parse = Wrapped::Parse("x".parse::<u8>().unwrap_err());
    assert_eq!(parse.to_string(), "bad number");
}

#[test]
fn transparent_around_a_type_fragment() {
    let e = Forwarded::from(std::io::Error::new(std::io::ErrorKind::Other, "inner"));
    assert_eq!(e.to_string(), "inner");
}

macro_rules! typed_source {
    ($name:ident<$($param:ident),*>($source:ty), $msg:literal) => {
        #[derive(quarvel::Error, Debug)]
        #[error($msg)]
        struct $name<$($param),*> {
            #[source]
            cause: $source,
        }
    };
}

// An optional source and a generic one, both passed as `$t:ty`: the first is
// read as an `Option`, the second gets its inferred `Error + 'static` bound.
typed_source!(MaybeIo<>(Option<std::io::Error>), "maybe i/o");
typed_source!(AnySource<T>(T), "any source");

#[test]
fn type_fragments_are_read_like_written_types() {
    let none = MaybeIo { cause: None };
    assert!(none.source().is_none());
    let some = MaybeIo {
        cause: Some(std::io::Error::new(std::io::ErrorKind::Other, "disk")),
    };
    assert_eq!(some.source().unwrap().to_string(), "disk");
    let any = AnySource {
        cause: Forwarded::from(std::io::Error::new(std::io::ErrorKind::Other, "inner")),
    };
    assert_eq!(any.to_string(), "any source");
    assert_eq!(any.source().unwrap().to_string(), "inner");
}
