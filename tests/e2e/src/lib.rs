//! Real declarations deriving `quarvel::Error`, in as many shapes of the
//! language as the derive has to accept. Every type compiles with the derive
//! and carries a message, so each one is a complete error type that the test
//! files of this crate can use.

#![allow(dead_code)]
#![deny(unused_qualifications)]

use quarvel::Error;
use std::fmt::Debug;

// ---- structs: unit, tuple, named ------------------------------------------

#[derive(Error, Debug)]
#[error("unit error")]
pub struct UnitError;

#[derive(Error, Debug)]
#[error("tuple error: {0} and {1:?}")]
pub struct TupleError(pub String, pub u32);

#[derive(Error, Debug)]
#[error("named error at {line}:{column}")]
pub struct NamedError {
    pub line: u32,
    pub column: u32,
}

#[derive(Error, Debug)]
#[error("empty braces")]
pub struct EmptyBraces {}

#[derive(Error, Debug)]
#[error("empty parens")]
pub struct EmptyParens();

// ---- every visibility -----------------------------------------------------

pub mod visibility {
    use quarvel::Error;

    #[derive(Error, Debug)]
    #[error("private")]
    struct Private;

    #[derive(Error, Debug)]
    #[error("crate")]
    pub(crate) struct CrateVisible(pub(crate) u8);

    pub mod inner {
        use quarvel::Error;

        #[derive(Error, Debug)]
        #[error("super")]
        pub(super) struct SuperVisible {
            pub(super) code: i32,
        }

        #[derive(Error, Debug)]
        #[error("self")]
        pub(self) struct SelfVisible(pub(self) ());

        #[derive(Error, Debug)]
        #[error("in path")]
        pub(in crate::visibility) struct InPath {
            pub(in crate::visibility) detail: &'static str,
        }
    }

    #[derive(Error, Debug)]
    #[error("mixed {a} {b} {c}")]
    pub struct MixedFields {
        pub a: u8,
        pub(crate) b: u8,
        c: u8,
    }
}

// ---- enums ----------------------------------------------------------------

#[derive(Error, Debug)]
pub enum ShapesError {
    #[error("unit variant")]
    Unit,
    #[error("tuple variant {0}")]
    Tuple(i64),
    #[error("struct variant {name}")]
    Struct { name: String },
    #[error("empty tuple variant")]
    EmptyTuple(),
    #[error("empty struct variant")]
    EmptyStruct {},
}

#[derive(Error, Debug, Clone, Copy, PartialEq, Eq)]
#[repr(u8)]
pub enum Discriminants {
    #[error("first")]
    First = 1,
    #[error("second")]
    Second = 2,
    #[error("computed")]
    Computed = 1 << 4 | 3,
}

/// One message for every variant that has none of its own.
#[derive(Error, Debug)]
#[error("enum-level message")]
pub enum SharedMessage {
    A,
    B(u8),
    #[error("own message")]
    C,
}

#[derive(Error, Debug)]
pub enum NoVariants {}

// ---- generics ---------------------------------------------------------------

#[derive(Error, Debug)]
#[error("bounded: {value:?}")]
pub struct Bounded<T: Clone + Debug + 'static> {
    pub value: T,
}

#[derive(Error, Debug)]
#[error("defaulted: {value}")]
pub struct Defaulted<T = String> {
    pub value: T,
}

#[derive(Error, Debug)]
#[error("bounded default: {0:?}")]
pub struct BoundedDefault<T: Debug + Default = u8>(pub T);

#[derive(Error, Debug)]
#[error("unsized: {inner:?}")]
pub struct Unsized<'a, T: ?Sized + Debug> {
    pub inner: &'a T,
}

#[derive(Error, Debug)]
#[error("where without trailing comma: {0:?}")]
pub struct WhereNoComma<T>(pub T)
where
    T: Debug;

#[derive(Error, Debug)]
#[error("where with trailing comma: {0:?}")]
pub struct WhereComma<T>(pub T)
where
    T: Debug + Send;

#[derive(Error, Debug)]
#[error("where on named fields: {field:?}")]
pub struct WhereNamed<T, U>
where
    T: Debug,
    U: Clone,
{
    pub field: T,
    pub other: U,
}

#[derive(Error, Debug)]
#[error("higher-ranked")]
pub struct HigherRanked<F>
where
    F: for<'a> Fn(&'a str) -> &'a str,
    for<'b> &'b F: Debug,
{
    pub f: F,
}

#[derive(Error, Debug)]
#[error("fn pointer bound")]
pub struct FnBound<F: Fn(u8) -> bool>(pub F)
where
    F: Debug;

#[derive(Error, Debug)]
pub enum GenericEnum<T, E>
where
    E: Debug,
{
    #[error("value {0:?}")]
    Value(T),
    #[error("other {0:?}")]
    Other(E),
}

// ---- lifetimes ---------------------------------------------------------------

#[derive(Error, Debug)]
#[error("borrowed {message}")]
pub struct Borrowed<'a> {
    pub message: &'a str,
}

#[derive(Error, Debug)]
#[error("outlives {0} {1}")]
pub struct Outlives<'a, 'b: 'a>(pub &'a str, pub &'b str);

#[derive(Error, Debug)]
#[error("lifetime bound {0:?}")]
pub struct LifetimeBound<'a, T: Debug + 'a>(pub &'a T)
where
    T: 'a;

#[derive(Error, Debug)]
#[error("static {0}")]
pub struct StaticRef(pub &'static str);

// ---- const generics -------------------------------------------------------

#[derive(Error, Debug)]
#[error("array of {}", N)]
pub struct ConstArray<const N: usize> {
    pub items: [u8; N],
}

#[derive(Error, Debug)]
#[error("const default {}", N)]
pub struct ConstDefault<const N: usize = 4>(pub [i32; N]);

#[derive(Error, Debug)]
#[error("const block default")]
pub struct ConstBlockDefault<const N: usize = { 2 + 2 }>;

#[derive(Error, Debug)]
#[error("mixed params {0:?}")]
pub struct MixedParams<'a, T: Debug, const N: usize = 1>(pub &'a [T; N]);

// ---- attributes on params and fields ------------------------------------

#[derive(Error, Debug)]
#[error("attributed params")]
pub struct AttributedParams<
    #[allow(unused)] 'a,
    #[allow(unused)] T: 'a,
    #[allow(unused)] const N: usize,
> {
    pub slice: &'a [T; N],
}

/// Documented error.
#[derive(Error, Debug)]
#[error("attributed fields {kept}")]
#[must_use]
pub struct AttributedFields {
    /// A documented field.
    #[allow(unused)]
    pub kept: u8,
    // Removed before the derive runs: the type it names does not exist.
    #[cfg(any())]
    pub removed: DoesNotExist,
    #[doc = "explicit doc"]
    pub other: u8,
}

#[derive(Error, Debug)]
#[error("attributed variants")]
pub enum AttributedVariants {
    /// Documented variant.
    #[allow(unused)]
    Documented,
    #[cfg(any())]
    Removed(DoesNotExist),
    Tuple(#[allow(unused)] u8, /** doc on a tuple field */ u16),
}

// ---- identifiers and paths ------------------------------------------------

#[derive(Error, Debug)]
#[error("raw identifiers {r#type} {r#match}")]
pub struct r#Raw {
    pub r#type: u8,
    pub r#match: u8,
}

#[derive(quarvel::Error, Debug)]
#[error("qualified derive path {0}")]
pub struct QualifiedPath(pub ::std::num::NonZeroU8);

#[derive(::quarvel::Error, Debug)]
#[error("absolute derive path")]
pub struct AbsolutePath;

#[derive(Error, Debug)]
#[error("complex field types")]
pub struct ComplexTypes<T> {
    pub boxed: Box<dyn Debug + Send + Sync>,
    pub function: fn(&str) -> Result<(), ()>,
    pub tuple: (u8, (T, [u16; 3])),
    pub pointer: *const u8,
    pub nested: Vec<Option<std::collections::HashMap<String, Vec<T>>>>,
    pub qualified: <Vec<u8> as IntoIterator>::Item,
}

// ---- arguments and format specs ----------------------------------------

#[derive(Error, Debug)]
#[error("args {} {:>5} {x:#x} {n:?}", self.x + 1, .x, n = .x)]
pub struct Arguments {
    pub x: u32,
}

#[derive(Error, Debug)]
#[error("{{escaped}} braces and {0:08.3}")]
pub struct FormatSpecs(pub f64);

// ---- sources, conversions and transparency ---------------------------------

#[derive(Error, Debug)]
pub enum WithSources {
    #[error("io failed")]
    Io(#[from] std::io::Error),
    #[error("parse failed: {input}")]
    Parse {
        input: String,
        #[source]
        cause: std::num::ParseIntError,
    },
    #[error(transparent)]
    Fmt(std::fmt::Error),
}

#[derive(Error, Debug)]
#[error(transparent)]
pub struct Transparent(#[from] std::fmt::Error);

#[derive(Error, Debug)]
#[error("optional source")]
pub struct OptionalSource {
    #[source]
    pub cause: Option<std::io::Error>,
}

// ---- types made by macro_rules! ------------------------------------------

/// Generates a newtype error: visibility, name and field type come in as
/// fragments (`$t:ty` and `$vis:vis` arrive as invisible groups), the message
/// as a literal.
macro_rules! newtype_error {
    ($(#[$meta:meta])* $vis:vis struct $name:ident ($t:ty); $msg:literal) => {
        $(#[$meta])*
        #[derive(Error, Debug)]
        #[error($msg)]
        $vis struct $name($vis $t);
    };
}

newtype_error! { pub struct MacroPublic(String); "macro public" }
newtype_error! { struct MacroPrivate(u8); "macro private" }
newtype_error! {
    /// Generated with a doc comment.
    #[must_use]
    pub(crate) struct MacroWithMeta(Vec<u8>); "macro with meta"
}

/// Generates an enum whose variants carry their messages.
macro_rules! enum_error {
    ($name:ident { $($variant:ident => $msg:literal),* $(,)? }) => {
        #[derive(Error, Debug)]
        pub enum $name {
            $(
                #[error($msg)]
                $variant,
            )*
        }
    };
}

enum_error!(MacroEnum { Alpha => "alpha", Beta => "beta" });

/// Fields typed through `$t:ty`, used in the message.
macro_rules! field_error {
    ($name:ident, $t:ty) => {
        #[derive(Error, Debug)]
        #[error("field is {value}")]
        pub struct $name {
            pub value: $t,
        }
    };
}

field_error!(MacroField, &'static str);

#[cfg(test)]
mod tests {
    use super::*;
    use std::error::Error as _;

    // Shapes that reach the derive in unusual token forms: raw identifiers,
    // invisible groups from macro fragments, const parameters in arguments,
    // fields removed by cfg, escaped braces and format specs.
    #[test]
    fn messages_survive_every_token_shape() {
        let cases: Vec<(String, &str)> = vec![
            (UnitError.to_string(), "unit error"),
            (
                TupleError("a".into(), 7).to_string(),
                "tuple error: a and 7",
            ),
            (
                ShapesError::Struct { name: "n".into() }.to_string(),
                "struct variant n",
            ),
            (Discriminants::Computed.to_string(), "computed"),
            (SharedMessage::B(1).to_string(), "enum-level message"),
            (SharedMessage::C.to_string(), "own message"),
            (
                Defaulted {
                    value: "v".to_string(),
                }
                .to_string(),
                "defaulted: v",
            ),
            (WhereComma(3u8).to_string(), "where with trailing comma: 3"),
            (Outlives("a", "b").to_string(), "outlives a b"),
            (ConstDefault([0; 4]).to_string(), "const default 4"),
            (
                MixedParams::<u8, 2>(&[1, 2]).to_string(),
                "mixed params [1, 2]",
            ),
            (
                AttributedFields { kept: 5, other: 0 }.to_string(),
                "attributed fields 5",
            ),
            (
                r#Raw {
                    r#type: 1,
                    r#match: 2,
                }
                .to_string(),
                "raw identifiers 1 2",
            ),
            (Arguments { x: 10 }.to_string(), "args 11    10 0xa 10"),
            (
                FormatSpecs(1.5).to_string(),
                "{escaped} braces and 0001.500",
            ),
            (MacroPublic("s".into()).to_string(), "macro public"),
            (MacroEnum::Beta.to_string(), "beta"),
            (MacroField { value: "typed" }.to_string(), "field is typed"),
        ];
        for (got, want) in cases {
            assert_eq!(got, want);
        }
    }

    #[test]
    fn sources_and_conversions_are_wired() {
        let io: WithSources = std::io::Error::new(std::io::ErrorKind::Other, "disk").into();
        assert_eq!(io.source().map(|s| s.to_string()).as_deref(), Some("disk"));
        let parse = WithSources::Parse {
            input: "x".into(),
            cause: "x".parse::<u8>().unwrap_err(),
        };
        assert!(parse.source().is_some());
        assert_eq!(
            Transparent::from(std::fmt::Error).to_string(),
            std::fmt::Error.to_string()
        );
        assert!(OptionalSource { cause: None }.source().is_none());
    }
}
