//! The derived impls of the hygiene crate behave as they would anywhere
//! else: the shadows of `Some`, `Ok` and `write!` in `shadowed` are
//! type-correct but wrong, so an unqualified use would show up here.

#![deny(warnings)]
#![cfg_attr(feature = "nightly", feature(error_generic_member_access))]

use quarvel_hygiene::{bare, shadowed};
use std::error::Error;
use std::io;
use std::path::PathBuf;

fn io_error() -> io::Error {
    io::Error::other("disk")
}

/// The messages of the error and of its sources, outermost first.
fn chain(error: &dyn Error) -> Vec<String> {
    let mut messages = vec![error.to_string()];
    let mut cause = error.source();
    while let Some(inner) = cause {
        messages.push(inner.to_string());
        cause = inner.source();
    }
    messages
}

#[test]
fn shadowed_messages() {
    use shadowed::{
        Borrowed, Generic, Kinds, LocalNames, Named, NoMessages, ParamNames, Shared, Tuple, Unit,
    };
    assert_eq!(Unit.to_string(), "unit");
    assert_eq!(Tuple(7, "x".into()).to_string(), r#"tuple 7 "x" 8"#);
    let named = Named {
        path: PathBuf::from("a/b"),
        count: 10,
    };
    assert_eq!(named.to_string(), r#"named a/b "a/b" 0xa 20"#);
    let locals = LocalNames {
        request: 1,
        transparent: 2,
        f: 3,
        fmt: 4,
        formatter: 5,
        r#type: 6,
    };
    assert_eq!(locals.to_string(), "1 2 3 4 5 6");
    assert_eq!(NoMessages::A.to_string(), "by hand");
    assert_eq!(Shared::A(3).to_string(), "shared 3");
    assert_eq!(Shared::B.to_string(), "own");
    assert_eq!(
        Kinds::Optional { source: None }.to_string(),
        "optional false"
    );
    let generic = Generic { value: 'q' };
    assert_eq!(generic.to_string(), "generic q 'q'");
    assert_eq!(Borrowed::<3> { message: "m" }.to_string(), "borrowed m, 3");
    let params = ParamNames {
        value: 5,
        source: io_error(),
    };
    assert_eq!(chain(&params), ["params 5", "disk"]);
}

#[test]
fn shadowed_sources_and_conversions() {
    use shadowed::{
        AllTransparent, BoxedSource, Converted, ConvertedOption, GenericEnum, GenericTransparent,
        Kinds, OptionalSource, Transparent, WithSource,
    };
    assert_eq!(
        chain(&WithSource { cause: io_error() }),
        ["with source", "disk"]
    );
    assert_eq!(
        chain(&OptionalSource {
            source: Some(io_error())
        }),
        ["optional source", "disk"]
    );
    assert_eq!(chain(&OptionalSource { source: None }), ["optional source"]);
    assert_eq!(
        chain(&BoxedSource {
            source: "boxed".into()
        }),
        ["boxed source", "boxed"]
    );
    assert_eq!(chain(&Converted::from(io_error())), ["converted", "disk"]);
    let converted = ConvertedOption::from(std::fmt::Error);
    assert!(converted.source.is_some());
    assert_eq!(chain(&Transparent::from(io_error())), ["disk"]);

    let convert = || -> Result<(), Kinds> { Err(io_error())? };
    assert_eq!(chain(&convert().unwrap_err()), ["io", "disk"]);
    assert!(matches!(
        Kinds::from(std::fmt::Error),
        Kinds::Maybe(Some(_))
    ));
    let optional = Kinds::Optional {
        source: Some(Converted::from(io_error())),
    };
    assert_eq!(chain(&optional), ["optional true", "converted", "disk"]);
    assert_eq!(chain(&Kinds::Other(Transparent(io_error()))), ["disk"]);
    assert_eq!(chain(&Kinds::Unit), ["unit variant"]);

    let parse = "z".parse::<u8>().unwrap_err();
    assert_eq!(
        chain(&AllTransparent::from(parse.clone())),
        [parse.to_string()]
    );

    type Generic2 = GenericEnum<u8, io::Error>;
    assert_eq!(chain(&Generic2::Value(4)), ["value 4"]);
    assert_eq!(
        chain(&Generic2::Source(Some(io_error()))),
        ["source", "disk"]
    );
    assert_eq!(chain(&Generic2::Inner(io_error())), ["disk"]);
    assert_eq!(
        chain(&GenericTransparent(Converted::from(io_error()))),
        ["converted", "disk"]
    );
}

#[test]
fn bare_module_impls() {
    use bare::{
        AllTransparent, BoxedSource, ConvertedOption, Generic, GenericEnum, Kinds, Named,
        OptionalSource, Transparent, Tuple, Unit,
    };
    assert_eq!(Unit.to_string(), "unit");
    assert_eq!(Tuple(1, "t".into()).to_string(), r#"tuple 1 "t" 2"#);
    assert_eq!(
        Named {
            path: "p".into(),
            count: 4
        }
        .to_string(),
        "named p   4"
    );
    assert_eq!(
        chain(&OptionalSource {
            source: Some(io_error())
        }),
        ["optional source", "disk"]
    );
    assert_eq!(
        chain(&BoxedSource { cause: "b".into() }),
        ["boxed source", "b"]
    );
    assert_eq!(chain(&Transparent::from(io_error())), ["disk"]);
    assert!(ConvertedOption::from(std::fmt::Error).source.is_some());
    assert_eq!(chain(&Kinds::Inherits(9)), ["enum-level 9"]);
    assert_eq!(chain(&Kinds::from(io_error())), ["io", "disk"]);
    let optional = Kinds::Optional {
        source: Some(Transparent(io_error())),
    };
    assert_eq!(chain(&optional), ["optional", "disk"]);
    assert_eq!(
        chain(&Kinds::Other(Transparent(io_error()))),
        ["other", "disk"]
    );
    assert_eq!(chain(&AllTransparent::Io(io_error())), ["disk"]);
    let generic = Generic {
        value: io_error(),
        source: Some(io_error()),
    };
    assert_eq!(
        chain(&generic),
        [
            "generic disk Custom { kind: Other, error: \"disk\" }",
            "disk"
        ]
    );
    type Generic2<'a> = GenericEnum<'a, u8, io::Error, 2>;
    assert_eq!(chain(&Generic2::Value(255, "s")), ["value ff s 2"]);
    assert_eq!(chain(&Generic2::Inner(io_error())), ["disk"]);
}

#[cfg(feature = "nightly")]
#[test]
fn backtraces_are_offered_and_captured() {
    use std::backtrace::Backtrace;
    use std::error::request_ref;

    let converted = shadowed::backtraces::Converted::from(io_error());
    assert!(std::ptr::eq(
        request_ref::<Backtrace>(&converted).unwrap(),
        &converted.backtrace
    ));
    let optional = shadowed::backtraces::ConvertedOptional::from(io_error());
    assert!(optional.trace.is_some());
    assert!(request_ref::<Backtrace>(&optional).is_some());
    let own = shadowed::backtraces::Own {
        backtrace: Backtrace::capture(),
    };
    let through = shadowed::backtraces::Variants::Through(own);
    assert!(request_ref::<Backtrace>(&through).is_some());
    let maybe = shadowed::backtraces::Variants::Maybe { source: None };
    assert!(request_ref::<Backtrace>(&maybe).is_none());
    let both = shadowed::backtraces::Variants::from(std::fmt::Error);
    assert!(request_ref::<Backtrace>(&both).is_some());

    let inner = bare::backtraces::Converted::from(io_error());
    let through = bare::backtraces::Variants::Through(inner);
    assert!(request_ref::<Backtrace>(&through).is_some());
    let none = bare::backtraces::Variants::Optional { trace: None };
    assert!(request_ref::<Backtrace>(&none).is_none());
}
