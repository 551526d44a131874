//! Derived types beside local items that take the prelude's names and the
//! names of the support traits and modules. User code here spells every
//! standard item by its full path.

#![allow(
    dead_code,
    non_snake_case,
    non_camel_case_types,
    non_upper_case_globals,
    unused_macros
)]

// ----- The shadows ----------------------------------------------------------

pub type Result<T = (), E = u8> = ::core::result::Result<T, E>;
pub type Option<T> = ::core::result::Result<T, ()>;
pub struct Box<T>(pub T);
pub struct Vec;
pub struct String;
pub struct Error;
pub struct Formatter;
pub struct Request;
pub struct Backtrace;
pub const None: () = ();

pub trait From<T> {
    fn from(value: T) -> Self;
}
pub trait Into<T> {}
pub trait Display {}
pub trait Debug {}
pub trait Send {}
pub trait Sync {}
pub trait Sized {}
pub trait Clone {}
pub trait Copy {}
pub trait Default {}
pub trait AsRef<T> {}
pub trait ToString {}
pub trait AsDisplay {}
pub trait AsDynError {}
pub trait QuarvelProvide {}

/// Type-correct, but wrong: an unqualified `Some(x)` would become `None`.
pub fn Some<T>(_: T) -> ::core::option::Option<T> {
    ::core::option::Option::None
}

/// Type-correct, but wrong: an unqualified `Ok(())` would be an error.
pub fn Ok<T>(_: T) -> ::core::result::Result<T, ::core::fmt::Error> {
    ::core::result::Result::Err(::core::fmt::Error)
}

pub fn Err<T>(_: T) {}

/// An unqualified `write!` would write nothing and fail.
macro_rules! write {
    ($($tokens:tt)*) => {
        Ok(())
    };
}
macro_rules! format_args {
    ($($tokens:tt)*) => {
        ()
    };
}
macro_rules! compile_error {
    ($($tokens:tt)*) => {};
}

pub mod core {}
pub mod fmt {}
pub mod error {}
pub mod option {}
pub mod convert {}
pub mod backtrace {}
pub mod __private {}

// ----- Derived types ----------------------------------------------------------

#[derive(quarvel::Error, Debug)]
#[error("unit")]
pub struct Unit;

#[derive(quarvel::Error, Debug)]
#[error("tuple {0} {1:?} {}", .0 + 1)]
pub struct Tuple(pub u8, pub ::std::string::String);

#[derive(quarvel::Error, Debug)]
#[error("named {path} {path:?} {count:#x} {twice}", twice = .count * 2)]
pub struct Named {
    pub path: ::std::path::PathBuf,
    pub count: u32,
}

/// Fields named like the generated code's own locals and keywords.
#[derive(quarvel::Error, Debug)]
#[error("{request} {transparent} {f} {fmt} {formatter} {r#type}")]
pub struct LocalNames {
    pub request: u8,
    pub transparent: u8,
    pub f: u8,
    pub fmt: u8,
    pub formatter: u8,
    pub r#type: u8,
}

#[derive(quarvel::Error, Debug)]
#[error("with source")]
pub struct WithSource {
    #[source]
    pub cause: ::std::io::Error,
}

#[derive(quarvel::Error, Debug)]
#[error("optional source")]
pub struct OptionalSource {
    pub source: ::core::option::Option<::std::io::Error>,
}

#[derive(quarvel::Error, Debug)]
#[error("boxed source")]
pub struct BoxedSource {
    pub source:
        ::std::boxed::Box<dyn ::std::error::Error + ::core::marker::Send + ::core::marker::Sync>,
}

#[derive(quarvel::Error, Debug)]
#[error("converted")]
pub struct Converted {
    #[from]
    pub source: ::std::io::Error,
}

#[derive(quarvel::Error, Debug)]
#[error("converted into an option")]
pub struct ConvertedOption {
    #[from]
    pub source: ::core::option::Option<::core::fmt::Error>,
}

#[derive(quarvel::Error, Debug)]
#[error(transparent)]
pub struct Transparent(#[from] pub ::std::io::Error);

#[derive(quarvel::Error, Debug)]
#[error("no variants")]
pub enum Empty {}

#[derive(quarvel::Error, Debug)]
pub enum Kinds {
    #[error("unit variant")]
    Unit,
    #[error("tuple variant {0}")]
    Tuple(i32),
    #[error("struct variant {name}")]
    Struct { name: ::std::string::String },
    #[error("io")]
    Io(#[from] ::std::io::Error),
    #[error("optional {}", .source.is_some())]
    Optional {
        source: ::core::option::Option<Converted>,
    },
    #[error("maybe converted")]
    Maybe(#[from] ::core::option::Option<::core::fmt::Error>),
    #[error(transparent)]
    Other(Transparent),
}

#[derive(quarvel::Error, Debug)]
#[error("shared {0}")]
pub enum Shared {
    A(u8),
    #[error("own")]
    B,
}

#[derive(quarvel::Error, Debug)]
#[error(transparent)]
pub enum AllTransparent {
    Io(::std::io::Error),
    Parse(#[from] ::core::num::ParseIntError),
}

/// No message: `Display` is written by hand below.
#[derive(quarvel::Error, Debug)]
pub enum NoMessages {
    A,
}

impl ::core::fmt::Display for NoMessages {
    fn fmt(&self, formatter: &mut ::core::fmt::Formatter<'_>) -> ::core::fmt::Result {
        formatter.write_str("by hand")
    }
}

#[derive(quarvel::Error, Debug)]
#[error("generic {value} {value:?}")]
pub struct Generic<T> {
    pub value: T,
}

/// Type parameters named like the shadowed traits.
#[derive(quarvel::Error, Debug)]
#[error("params {value}")]
pub struct ParamNames<Display, Error> {
    pub value: Display,
    pub source: Error,
}

#[derive(quarvel::Error, Debug)]
#[error(transparent)]
pub struct GenericTransparent<E>(pub E);

#[derive(quarvel::Error, Debug)]
pub enum GenericEnum<T, E>
where
    T: ::core::clone::Clone,
{
    #[error("value {0:?}")]
    Value(T),
    #[error("source")]
    Source(#[source] ::core::option::Option<E>),
    #[error(transparent)]
    Inner(E),
}

#[derive(quarvel::Error, Debug)]
#[error("borrowed {message}, {}", N)]
pub struct Borrowed<'a, const N: usize> {
    pub message: &'a str,
}

/// Types with backtrace fields, whose generated code includes `provide` on
/// nightly.
pub mod backtraces {
    #![allow(dead_code, non_snake_case, non_camel_case_types)]

    pub struct Backtrace;
    pub struct Request;
    pub type Option<T> = ::core::result::Result<T, ()>;
    pub fn Some<T>(_: T) -> ::core::option::Option<T> {
        ::core::option::Option::None
    }

    #[derive(quarvel::Error, Debug)]
    #[error("own")]
    pub struct Own {
        pub backtrace: ::std::backtrace::Backtrace,
    }

    #[derive(quarvel::Error, Debug)]
    #[error("converted")]
    pub struct Converted {
        #[from]
        pub source: ::std::io::Error,
        pub backtrace: ::std::backtrace::Backtrace,
    }

    #[derive(quarvel::Error, Debug)]
    #[error("optional")]
    pub struct ConvertedOptional {
        #[from]
        pub source: ::std::io::Error,
        #[backtrace]
        pub trace: ::core::option::Option<::std::backtrace::Backtrace>,
    }

    #[derive(quarvel::Error, Debug)]
    pub enum Variants {
        #[error("through")]
        Through(
            #[backtrace]
            #[source]
            Own,
        ),
        #[error("maybe")]
        Maybe {
            #[backtrace]
            source: ::core::option::Option<Own>,
        },
        #[error("both")]
        Both {
            #[from]
            source: ::core::fmt::Error,
            backtrace: ::std::backtrace::Backtrace,
        },
    }
}
