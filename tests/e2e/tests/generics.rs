//! Generic error types get the where-clause bounds their generated code
//! needs, and only those: a type parameter that is never shown or used as a
//! source needs nothing.

#![deny(unused_qualifications)]

use quarvel::Error;
use std::error::Error as _;
use std::fmt::{self, Debug, Display};
use std::io;

#[derive(Error, Debug)]
#[error("leaf")]
struct Leaf;

/// Debug but not Display.
#[derive(Debug)]
struct OnlyDebug(#[allow(dead_code)] u8);

/// Display but not Debug.
struct OnlyDisplay;

impl Display for OnlyDisplay {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("only display")
    }
}

fn is_error<E: std::error::Error>(_: &E) -> bool {
    true
}

// ---- display bounds ---------------------------------------------------------

#[derive(Error, Debug)]
#[error("shown {0}")]
struct Shown<T>(T);

#[derive(Error, Debug)]
#[error("debugged {inner:?}")]
struct Debugged<T> {
    inner: T,
}

#[derive(Error, Debug)]
#[error("both {value} / {value:?}")]
struct Both<T> {
    value: T,
}

#[derive(Error, Debug)]
#[error("unused parameter")]
struct Unused<T> {
    marker: std::marker::PhantomData<T>,
}

#[test]
fn display_bound_follows_the_placeholder() {
    assert_eq!(Shown(5).to_string(), "shown 5");
    assert_eq!(Shown("text").to_string(), "shown text");
    // `{:?}` asks only Debug of the field.
    assert_eq!(
        Debugged {
            inner: OnlyDebug(1)
        }
        .to_string(),
        "debugged OnlyDebug(1)"
    );
    assert_eq!(Both { value: 'c' }.to_string(), "both c / 'c'");
    let unused: Unused<OnlyDisplay> = Unused {
        marker: std::marker::PhantomData,
    };
    assert_eq!(unused.to_string(), "unused parameter");
}

/// Display-only fields are fine for `Display`; the `Error` impl then just
/// does not apply (it asks `Self: Debug`), instead of failing to compile.
#[test]
fn error_impl_is_conditional_on_self_debug() {
    let shown = Shown(OnlyDisplay);
    assert_eq!(shown.to_string(), "shown only display");
    assert!(is_error(&Shown(1u8)));
}

// ---- source bounds ----------------------------------------------------------

#[derive(Error, Debug)]
#[error("wrapping")]
struct Wrapping<E> {
    source: E,
}

#[derive(Error, Debug)]
#[error("maybe wrapping")]
struct MaybeWrapping<E> {
    #[source]
    cause: Option<E>,
}

#[derive(Error, Debug)]
enum Either<A, B> {
    #[error("left")]
    Left(#[source] A),
    #[error("right")]
    Right { source: B },
    #[error("again left")]
    AgainLeft(#[from] A),
}

#[test]
fn generic_sources_are_returned() {
    let wrapping = Wrapping {
        source: io::Error::new(io::ErrorKind::Other, "inner"),
    };
    assert_eq!(wrapping.source().unwrap().to_string(), "inner");
    let maybe = MaybeWrapping { cause: Some(Leaf) };
    assert_eq!(maybe.source().unwrap().to_string(), "leaf");
    assert!(MaybeWrapping::<Leaf> { cause: None }.source().is_none());
    let left: Either<Leaf, io::Error> = Either::Left(Leaf);
    assert_eq!(left.source().unwrap().to_string(), "leaf");
    let right: Either<Leaf, Wrapping<Leaf>> = Either::Right {
        source: Wrapping { source: Leaf },
    };
    let first = right.source().unwrap();
    assert_eq!(first.to_string(), "wrapping");
    assert_eq!(first.source().unwrap().to_string(), "leaf");
    let converted: Either<Leaf, Leaf> = Either::from(Leaf);
    assert!(matches!(converted, Either::AgainLeft(_)));
}

#[test]
fn generic_source_can_be_boxed() {
    let boxed: Wrapping<Box<Leaf>> = Wrapping {
        source: Box::new(Leaf),
    };
    assert_eq!(boxed.source().unwrap().to_string(), "leaf");
    // With a generic field the source is the field's value itself: the box.
    assert!(boxed.source().unwrap().is::<Box<Leaf>>());
}

// ---- transparent ------------------------------------------------------------

#[derive(Error, Debug)]
#[error(transparent)]
struct Opaque<E>(E);

#[derive(Error, Debug)]
enum Layer<E> {
    #[error("own")]
    Own,
    #[error(transparent)]
    Inner(E),
}

#[test]
fn transparent_generics_forward() {
    let opaque = Opaque(Wrapping { source: Leaf });
    assert_eq!(opaque.to_string(), "wrapping");
    assert_eq!(opaque.source().unwrap().to_string(), "leaf");
    let layer: Layer<Opaque<Leaf>> = Layer::Inner(Opaque(Leaf));
    assert_eq!(layer.to_string(), "leaf");
    assert!(layer.source().is_none());
    assert_eq!(Layer::<Leaf>::Own.to_string(), "own");
}

// ---- own where-clauses, lifetimes and consts --------------------------------

#[derive(Error, Debug)]
#[error("{0}")]
struct Constrained<T>(T)
where
    T: Clone;

#[derive(Error, Debug)]
#[error("{0} and {1}")]
struct TrailingComma<T, U>(T, U)
where
    T: Copy,
    U: Clone;

#[derive(Error, Debug)]
#[error("borrowed {message}")]
struct Borrowed<'a> {
    message: &'a str,
}

#[derive(Error, Debug)]
#[error("{} items", N)]
struct Counted<const N: usize>([u8; N]);

#[derive(Error, Debug)]
#[error("ref {0}")]
struct RefField<'a, T: ?Sized + Display>(&'a T);

#[test]
fn own_predicates_and_non_type_parameters() {
    assert_eq!(Constrained(String::from("c")).to_string(), "c");
    assert_eq!(
        TrailingComma(1, String::from("two")).to_string(),
        "1 and two"
    );
    let text = String::from("local");
    let borrowed = Borrowed { message: &text };
    assert_eq!(borrowed.to_string(), "borrowed local");
    assert!(is_error(&borrowed));
    assert_eq!(Counted([0; 3]).to_string(), "3 items");
    assert_eq!(RefField::<str>("unsized").to_string(), "ref unsized");
}
