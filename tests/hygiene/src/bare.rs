//! Derived types in a module without the prelude: only `std` and `quarvel`
//! are imported, which is all the generated code may rely on.

#![no_implicit_prelude]

use ::quarvel;
use ::std;

#[derive(quarvel::Error, ::core::fmt::Debug)]
#[error("unit")]
pub struct Unit;

#[derive(quarvel::Error, ::core::fmt::Debug)]
#[error("tuple {0} {1:?} {}", .0 + 1)]
pub struct Tuple(pub u8, pub std::string::String);

#[derive(quarvel::Error, ::core::fmt::Debug)]
#[error("named {path} {count:>3}")]
pub struct Named {
    pub path: std::path::PathBuf,
    pub count: u32,
}

#[derive(quarvel::Error, ::core::fmt::Debug)]
#[error("optional source")]
pub struct OptionalSource {
    pub source: ::core::option::Option<std::io::Error>,
}

#[derive(quarvel::Error, ::core::fmt::Debug)]
#[error("boxed source")]
pub struct BoxedSource {
    #[source]
    pub cause: std::boxed::Box<dyn std::error::Error + ::core::marker::Send + ::core::marker::Sync>,
}

#[derive(quarvel::Error, ::core::fmt::Debug)]
#[error(transparent)]
pub struct Transparent(#[from] pub std::io::Error);

#[derive(quarvel::Error, ::core::fmt::Debug)]
#[error("converted into an option")]
pub struct ConvertedOption {
    #[from]
    pub source: ::core::option::Option<::core::fmt::Error>,
}

#[derive(quarvel::Error, ::core::fmt::Debug)]
pub enum Empty {}

#[derive(quarvel::Error, ::core::fmt::Debug)]
#[error("enum-level {0}")]
pub enum Kinds {
    Inherits(u8),
    #[error("io")]
    Io(#[from] std::io::Error),
    #[error("optional")]
    Optional {
        source: ::core::option::Option<Transparent>,
    },
    #[error("other")]
    Other(#[source] Transparent),
}

#[derive(quarvel::Error, ::core::fmt::Debug)]
#[error(transparent)]
pub enum AllTransparent {
    Io(std::io::Error),
    Parse(#[from] ::core::num::ParseIntError),
}

#[derive(quarvel::Error, ::core::fmt::Debug)]
#[error("generic {value} {value:?}")]
pub struct Generic<T> {
    pub value: T,
    pub source: ::core::option::Option<T>,
}

#[derive(quarvel::Error, ::core::fmt::Debug)]
pub enum GenericEnum<'a, T, E, const N: usize> {
    #[error("value {0:x} {1} {}", N)]
    Value(T, &'a str),
    #[error(transparent)]
    Inner(E),
}

/// Types with backtrace fields, whose generated code includes `provide` on
/// nightly.
pub mod backtraces {
    #![no_implicit_prelude]

    use ::quarvel;
    use ::std;

    #[derive(quarvel::Error, ::core::fmt::Debug)]
    #[error("converted")]
    pub struct Converted {
        #[from]
        pub source: std::io::Error,
        pub backtrace: std::backtrace::Backtrace,
    }

    #[derive(quarvel::Error, ::core::fmt::Debug)]
    pub enum Variants {
        #[error("through")]
        Through(
            #[backtrace]
            #[source]
            Converted,
        ),
        #[error("optional")]
        Optional {
            #[backtrace]
            trace: ::core::option::Option<std::backtrace::Backtrace>,
        },
    }
}
