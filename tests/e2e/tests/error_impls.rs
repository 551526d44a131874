//! The generated `Error`, `Display` and `From` implementations, used the way
//! a crate would use them.

#![deny(unused_qualifications)]

use quarvel::Error;
use std::error::Error as _;
use std::fmt::{self, Debug};
use std::io;
use std::path::PathBuf;

/// The `source()` chain of an error, as display texts.
fn chain(error: &(dyn std::error::Error + 'static)) -> Vec<String> {
    let mut texts = Vec::new();
    let mut next = error.source();
    while let Some(e) = next {
        texts.push(e.to_string());
        next = e.source();
    }
    texts
}

fn io_error(text: &str) -> io::Error {
    io::Error::new(io::ErrorKind::Other, text.to_owned())
}

#[derive(Error, Debug)]
#[error("leaf failure")]
struct Leaf;

// ---- Display ------------------------------------------------------------------

#[derive(Error, Debug)]
#[error("plain text with {{braces}}")]
struct Plain;

#[derive(Error, Debug)]
#[error("code {} at {}:{}", .0, .1, .1 + 1)]
struct Positional(u32, u32);

#[derive(Error, Debug)]
#[error("{} of {name:?}", .count, name = .name)]
struct NamedArgs {
    count: usize,
    name: String,
}

#[derive(Error, Debug)]
#[error("enum default")]
enum Messages {
    #[error("first {}", .0)]
    First(i32),
    #[error("second {}", .detail)]
    Second {
        detail: &'static str,
    },
    Inherited,
}

#[test]
fn display_writes_each_message() {
    assert_eq!(Plain.to_string(), "plain text with {braces}");
    assert_eq!(Positional(7, 3).to_string(), "code 7 at 3:4");
    let named = NamedArgs {
        count: 2,
        name: "x".into(),
    };
    assert_eq!(named.to_string(), "2 of \"x\"");
    assert_eq!(Messages::First(-1).to_string(), "first -1");
    assert_eq!(Messages::Second { detail: "d" }.to_string(), "second d");
    assert_eq!(Messages::Inherited.to_string(), "enum default");
}

// ---- source() ------------------------------------------------------------------

#[derive(Error, Debug)]
#[error("by attribute")]
struct ByAttribute {
    #[source]
    cause: Leaf,
}

#[derive(Error, Debug)]
#[error("by name")]
struct ByName {
    source: ByAttribute,
}

#[derive(Error, Debug)]
#[error("attribute beats name")]
struct AttributeBeatsName {
    source: io::Error,
    #[source]
    real: Leaf,
}

#[derive(Error, Debug)]
#[error("no source")]
struct NoSource {
    cause: io::Error,
}

#[derive(Error, Debug)]
#[error("optional")]
struct Optional {
    #[source]
    cause: Option<Leaf>,
}

#[derive(Error, Debug)]
#[error("boxed")]
struct Boxed {
    source: Box<dyn std::error::Error + Send + Sync>,
}

#[derive(Error, Debug)]
#[error("boxed plain")]
struct BoxedPlain(#[source] Box<dyn std::error::Error + 'static>);

#[derive(Error, Debug)]
#[error("optional box")]
struct OptionalBox {
    source: Option<Box<dyn std::error::Error + Send + Sync + 'static>>,
}

#[test]
fn source_follows_attribute_name_and_option() {
    let by_name = ByName {
        source: ByAttribute { cause: Leaf },
    };
    assert_eq!(chain(&by_name), ["by attribute", "leaf failure"]);
    let beats = AttributeBeatsName {
        source: io_error("io"),
        real: Leaf,
    };
    assert_eq!(chain(&beats), ["leaf failure"]);
    assert!(NoSource {
        cause: io_error("io")
    }
    .source()
    .is_none());
    assert_eq!(chain(&Optional { cause: Some(Leaf) }), ["leaf failure"]);
    assert!(Optional { cause: None }.source().is_none());
}

#[test]
fn source_reaches_through_boxed_trait_objects() {
    let boxed = Boxed {
        source: Box::new(io_error("inner io")),
    };
    assert_eq!(chain(&boxed), ["inner io"]);
    assert_eq!(chain(&BoxedPlain(Box::new(Leaf))), ["leaf failure"]);
    let optional = OptionalBox {
        source: Some(Box::new(Leaf)),
    };
    assert_eq!(chain(&optional), ["leaf failure"]);
    assert!(OptionalBox { source: None }.source().is_none());
    // The returned source is the very value stored in the field.
    let source = boxed.source().unwrap();
    assert!(source.downcast_ref::<io::Error>().is_some());
}

#[derive(Error, Debug)]
enum Sources {
    #[error("none")]
    Nothing,
    #[error("attr")]
    Attr(#[source] Leaf),
    #[error("named")]
    Named { source: io::Error },
    #[error("optional")]
    Maybe {
        #[source]
        inner: Option<io::Error>,
    },
    #[error(transparent)]
    Forward(ByAttribute),
}

#[test]
fn enum_source_per_variant() {
    assert!(Sources::Nothing.source().is_none());
    assert_eq!(chain(&Sources::Attr(Leaf)), ["leaf failure"]);
    assert_eq!(
        chain(&Sources::Named {
            source: io_error("n")
        }),
        ["n"]
    );
    assert_eq!(
        chain(&Sources::Maybe {
            inner: Some(io_error("m"))
        }),
        ["m"]
    );
    assert!(Sources::Maybe { inner: None }.source().is_none());
    // Transparent: the source of the inner error, and its display.
    let forward = Sources::Forward(ByAttribute { cause: Leaf });
    assert_eq!(forward.to_string(), "by attribute");
    assert_eq!(chain(&forward), ["leaf failure"]);
}

// ---- transparent structs ------------------------------------------------------

#[derive(Error, Debug)]
#[error(transparent)]
struct Opaque(ByName);

#[derive(Error, Debug)]
#[error(transparent)]
struct OpaqueBox {
    inner: Box<dyn std::error::Error + Send + Sync>,
}

#[test]
fn transparent_struct_forwards_display_and_source() {
    let opaque = Opaque(ByName {
        source: ByAttribute { cause: Leaf },
    });
    assert_eq!(opaque.to_string(), "by name");
    assert_eq!(chain(&opaque), ["by attribute", "leaf failure"]);
    let boxed = OpaqueBox {
        inner: Box::new(ByAttribute { cause: Leaf }),
    };
    assert_eq!(boxed.to_string(), "by attribute");
    assert_eq!(chain(&boxed), ["leaf failure"]);
}

// ---- From ----------------------------------------------------------------------

#[derive(Error, Debug)]
enum AppError {
    #[error("io")]
    Io(#[from] io::Error),
    #[error("fmt")]
    Fmt {
        #[from]
        source: fmt::Error,
    },
    #[error(transparent)]
    Leaf(#[from] Leaf),
}

#[derive(Error, Debug)]
#[error("wrapped")]
struct WrapsOption {
    #[from]
    source: Option<Leaf>,
}

fn read_disk() -> io::Result<()> {
    Err(io_error("disk"))
}

fn fails_with_io() -> Result<(), AppError> {
    read_disk()?;
    Ok(())
}

#[test]
fn from_converts_and_keeps_the_source() {
    let error = fails_with_io().unwrap_err();
    assert!(matches!(error, AppError::Io(_)));
    assert_eq!(chain(&error), ["disk"]);
    let error = AppError::from(fmt::Error);
    assert!(matches!(error, AppError::Fmt { .. }));
    let error: AppError = Leaf.into();
    assert_eq!(error.to_string(), "leaf failure");
    let wrapped = WrapsOption::from(Leaf);
    assert!(wrapped.source.is_some());
    assert_eq!(chain(&wrapped), ["leaf failure"]);
}

// ---- field shorthands in format strings -----------------------------------------

#[derive(Error, Debug)]
#[error("cannot open {path}")]
struct OpenError {
    path: PathBuf,
}

#[derive(Error, Debug)]
#[error("in {0}: {0:?}")]
struct PathTwice(PathBuf);

#[derive(Error, Debug)]
#[error("value {value} debug {value:?} hex {value:#x}")]
struct SameFieldManyTraits {
    value: u32,
}

#[derive(Error, Debug)]
#[error("{name} failed after {0} tries", name = "job")]
struct ExplicitAndField(u8);

#[test]
fn shorthand_displays_paths_and_reuses_one_binding() {
    assert_eq!(
        OpenError {
            path: PathBuf::from("/tmp/x")
        }
        .to_string(),
        "cannot open /tmp/x"
    );
    assert_eq!(PathTwice("a/b".into()).to_string(), "in a/b: \"a/b\"");
    assert_eq!(
        SameFieldManyTraits { value: 255 }.to_string(),
        "value 255 debug 255 hex 0xff"
    );
    assert_eq!(ExplicitAndField(3).to_string(), "job failed after 3 tries");
}

// ---- a complete error used through `dyn Error` --------------------------------

#[test]
fn generated_types_work_as_trait_objects() {
    let errors: Vec<Box<dyn std::error::Error + Send + Sync>> = vec![
        Box::new(Plain),
        Box::new(AppError::from(fmt::Error)),
        Box::new(Opaque(ByName {
            source: ByAttribute { cause: Leaf },
        })),
    ];
    let texts: Vec<String> = errors.iter().map(ToString::to_string).collect();
    assert_eq!(texts, ["plain text with {braces}", "fmt", "by name"]);
    assert_eq!(format!("{:?}", Positional(1, 2)), "Positional(1, 2)");
    fn assert_error<E: std::error::Error + Debug + Send + Sync + 'static>() {}
    assert_error::<Messages>();
    assert_error::<Sources>();
}
