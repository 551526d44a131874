//! Error types written by `macro_rules!` macros. The macro hands its
//! fragments over inside invisible groups (`$msg:literal`, `$msg:expr`,
//! `$t:ty`, `$v:vis`), and the derive has to read through them.
//!
//! The generated code's own names (`self`, the field bindings and their uses
//! in the message) point at the user's tokens but resolve where the derive
//! is invoked, so a message, a field name or an attribute may come from the
//! invocation or from the macro body alike.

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

// Attributes, field names and messages handed in by the invocation, with the
// rest of the type written in the macro body: the generated code's own names
// (`self`, the field bindings) resolve in the generated impl whichever side
// the tokens they are spanned at came from.

macro_rules! wrapper {
    ($(#[$m:meta])* $name:ident($inner:ty)) => {
        #[derive(Debug, quarvel::Error)]
        $(#[$m])*
        pub struct $name(pub $inner);
    };
}

wrapper!(
    #[error(transparent)]
    Transparent(std::io::Error)
);

macro_rules! with_source_field {
    ($name:ident, $field:ident, $msg:literal) => {
        #[derive(Debug, quarvel::Error)]
        #[error($msg)]
        pub struct $name {
            $field: std::io::Error,
        }
    };
}

with_source_field!(NamedSource, source, "named source");

macro_rules! field_attrs {
    ($name:ident, $(#[$m:meta])*) => {
        #[derive(Debug, quarvel::Error)]
        #[error("field attributes")]
        pub struct $name {
            $(#[$m])*
            cause: std::io::Error,
        }
    };
}

field_attrs!(MarkedSource, #[source]);
field_attrs!(MarkedFrom, #[from]);

macro_rules! enum_variant_attrs {
    ($name:ident, $(#[$m:meta])*) => {
        #[derive(Debug, quarvel::Error)]
        pub enum $name {
            $(#[$m])*
            Inner(std::io::Error),
            #[error("other")]
            Other {
                #[source]
                cause: std::io::Error,
            },
        }
    };
}

enum_variant_attrs!(EnumTransparent, #[error(transparent)]);

macro_rules! body_fields {
    ($name:ident, $msg:literal $(, $($args:tt)*)?) => {
        #[derive(Debug, quarvel::Error)]
        #[error($msg $(, $($args)*)?)]
        pub struct $name {
            value: u32,
            path: std::path::PathBuf,
        }
    };
}

// The message and its arguments come from the invocation, the fields from
// the body: the message still means the fields.
body_fields!(BodyFields, "bad {value} at {path}");
body_fields!(BodyFieldArgs, "{} of {}", .value + 1, .path.display());

macro_rules! invocation_field {
    ($name:ident, $field:ident) => {
        #[derive(Debug, quarvel::Error)]
        #[error("got {}: {0}", .1)]
        pub struct $name(u32, u8);

        #[derive(Debug, quarvel::Error)]
        #[error("field {}", .$field)]
        pub struct Named {
            $field: u32,
        }

        // The field's binding is its name as declared, so the message's own
        // expressions may name it directly, from the same origin.
        #[derive(Debug, quarvel::Error)]
        #[error("bare {} {}", $field, $field + 1)]
        pub struct Bare {
            $field: u32,
        }
    };
}

invocation_field!(Positions, value);

fn io(text: &str) -> std::io::Error {
    std::io::Error::new(std::io::ErrorKind::Other, text.to_owned())
}

#[test]
fn forwarded_transparent_struct() {
    let e = Transparent(io("inner"));
    assert_eq!(e.to_string(), "inner");
    assert!(e.source().is_none());
}

#[test]
fn forwarded_source_field_name_and_attributes() {
    let named = NamedSource { source: io("a") };
    assert_eq!(named.source().unwrap().to_string(), "a");
    let marked = MarkedSource { cause: io("b") };
    assert_eq!(marked.source().unwrap().to_string(), "b");
    let from = MarkedFrom::from(io("c"));
    assert_eq!(from.source().unwrap().to_string(), "c");
}

#[test]
fn forwarded_transparent_variant() {
    let inner = EnumTransparent::Inner(io("inner"));
    assert_eq!(inner.to_string(), "inner");
    assert!(inner.source().is_none());
    let other = EnumTransparent::Other { cause: io("cause") };
    assert_eq!(other.source().unwrap().to_string(), "cause");
}

#[test]
fn messages_from_the_invocation_name_body_fields() {
    let e = BodyFields {
        value: 3,
        path: "/tmp/x".into(),
    };
    assert_eq!(e.to_string(), "bad 3 at /tmp/x");
    let e = BodyFieldArgs {
        value: 3,
        path: "/tmp/x".into(),
    };
    assert_eq!(e.to_string(), "4 of /tmp/x");
    assert_eq!(Positions(1, 2).to_string(), "got 2: 1");
    assert_eq!(Named { value: 9 }.to_string(), "field 9");
    assert_eq!(Bare { value: 4 }.to_string(), "bare 4 5");
}
