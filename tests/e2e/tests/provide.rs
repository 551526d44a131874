//! Backtraces offered through `provide`. The generated `provide` method uses
//! the unstable generic member access of `std::error::Error`, so these tests
//! only build with the `nightly` feature, on a nightly compiler (or with
//! RUSTC_BOOTSTRAP=1):
//!
//!     cargo +nightly test -p quarvel_e2e --features nightly

#![cfg(feature = "nightly")]
#![feature(error_generic_member_access)]

use quarvel::Error;
use std::backtrace::Backtrace;
use std::error::request_ref;
use std::io;

fn io_error() -> io::Error {
    io::Error::new(io::ErrorKind::Other, "io")
}

fn same<T>(a: &T, b: &T) -> bool {
    std::ptr::eq(a, b)
}

#[derive(Error, Debug)]
#[error("with backtrace")]
struct WithBacktrace {
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
#[error("marked")]
struct Marked {
    #[backtrace]
    trace: Option<Backtrace>,
}

#[test]
fn struct_offers_its_backtrace_field() {
    let error = WithBacktrace {
        backtrace: Backtrace::capture(),
    };
    let offered = request_ref::<Backtrace>(&error).expect("a backtrace");
    assert!(same(offered, &error.backtrace));
    let marked = Marked {
        trace: Some(Backtrace::disabled()),
    };
    assert!(same(
        request_ref::<Backtrace>(&marked).unwrap(),
        marked.trace.as_ref().unwrap()
    ));
    assert!(request_ref::<Backtrace>(&Marked { trace: None }).is_none());
}

#[derive(Error, Debug)]
#[error("converted")]
struct Converted {
    #[from]
    source: io::Error,
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
#[error("converted option")]
struct ConvertedOption(#[from] io::Error, #[backtrace] Option<Backtrace>);

#[test]
fn from_captures_a_new_backtrace() {
    let converted = Converted::from(io_error());
    assert!(same(
        request_ref::<Backtrace>(&converted).unwrap(),
        &converted.backtrace
    ));
    let option = ConvertedOption::from(io_error());
    assert!(option.1.is_some());
    assert!(request_ref::<Backtrace>(&option).is_some());
}

#[derive(Error, Debug)]
#[error("outer")]
struct Outer {
    #[source]
    #[backtrace]
    inner: WithBacktrace,
}

#[derive(Error, Debug)]
#[error("outer with own")]
struct OuterWithOwn {
    source: Marked,
    backtrace: Backtrace,
}

#[test]
fn struct_forwards_the_request_to_its_source() {
    let outer = Outer {
        inner: WithBacktrace {
            backtrace: Backtrace::disabled(),
        },
    };
    assert!(same(
        request_ref::<Backtrace>(&outer).unwrap(),
        &outer.inner.backtrace
    ));
    // The source answers first; the outer backtrace only when it has none.
    let both = OuterWithOwn {
        source: Marked {
            trace: Some(Backtrace::disabled()),
        },
        backtrace: Backtrace::disabled(),
    };
    assert!(same(
        request_ref::<Backtrace>(&both).unwrap(),
        both.source.trace.as_ref().unwrap()
    ));
    let own = OuterWithOwn {
        source: Marked { trace: None },
        backtrace: Backtrace::disabled(),
    };
    assert!(same(
        request_ref::<Backtrace>(&own).unwrap(),
        &own.backtrace
    ));
}

#[derive(Error, Debug)]
enum Variants {
    #[error("plain")]
    Plain,
    #[error("own")]
    Own { backtrace: Backtrace },
    #[error("through")]
    Through(
        #[source]
        #[backtrace]
        WithBacktrace,
    ),
    #[error("optional through")]
    OptionalThrough {
        #[source]
        #[backtrace]
        inner: Option<WithBacktrace>,
    },
    #[error("io")]
    Io {
        #[from]
        source: io::Error,
        backtrace: Backtrace,
    },
    #[error(transparent)]
    Transparent(WithBacktrace),
}

#[test]
fn enum_arms_offer_or_forward() {
    assert!(request_ref::<Backtrace>(&Variants::Plain).is_none());
    let own = Variants::Own {
        backtrace: Backtrace::disabled(),
    };
    let Variants::Own { backtrace } = &own else {
        unreachable!()
    };
    assert!(same(request_ref::<Backtrace>(&own).unwrap(), backtrace));
    let through = Variants::Through(WithBacktrace {
        backtrace: Backtrace::disabled(),
    });
    let Variants::Through(inner) = &through else {
        unreachable!()
    };
    assert!(same(
        request_ref::<Backtrace>(&through).unwrap(),
        &inner.backtrace
    ));
    assert!(request_ref::<Backtrace>(&Variants::OptionalThrough { inner: None }).is_none());
    let some = Variants::OptionalThrough {
        inner: Some(WithBacktrace {
            backtrace: Backtrace::disabled(),
        }),
    };
    assert!(request_ref::<Backtrace>(&some).is_some());
    let io = Variants::from(io_error());
    assert!(matches!(io, Variants::Io { .. }));
    assert!(request_ref::<Backtrace>(&io).is_some());
    // A transparent variant has no backtrace field, so nothing is offered for it.
    let transparent = Variants::Transparent(WithBacktrace {
        backtrace: Backtrace::disabled(),
    });
    assert!(request_ref::<Backtrace>(&transparent).is_none());
}

#[derive(Error, Debug)]
#[error("generic")]
struct GenericSource<E> {
    #[source]
    #[backtrace]
    inner: E,
}

#[derive(Error, Debug)]
#[error("boxed")]
struct BoxedSource {
    #[source]
    #[backtrace]
    inner: Box<dyn std::error::Error + Send + Sync>,
}

#[test]
fn generic_and_boxed_sources_forward() {
    let generic = GenericSource {
        inner: WithBacktrace {
            backtrace: Backtrace::disabled(),
        },
    };
    assert!(same(
        request_ref::<Backtrace>(&generic).unwrap(),
        &generic.inner.backtrace
    ));
    let boxed = BoxedSource {
        inner: Box::new(WithBacktrace {
            backtrace: Backtrace::disabled(),
        }),
    };
    assert!(request_ref::<Backtrace>(&boxed).is_some());
    assert!(request_ref::<Backtrace>(&BoxedSource {
        inner: Box::new(io_error())
    })
    .is_none());
}

/// An error type that happens to be called `Backtrace`: a field of this type
/// is taken for a backtrace by its name.
mod user {
    #[derive(quarvel::Error, Debug)]
    #[error("user backtrace")]
    pub struct Backtrace {
        pub backtrace: std::backtrace::Backtrace,
    }
}

#[derive(Error, Debug)]
enum SourceNamedBacktrace {
    #[error("marked")]
    Marked {
        #[source]
        trace: user::Backtrace,
    },
    #[error("named")]
    Named { source: user::Backtrace },
}

#[test]
fn enum_source_that_is_a_backtrace_by_type_forwards_once() {
    let inner = || user::Backtrace {
        backtrace: Backtrace::disabled(),
    };
    let marked = SourceNamedBacktrace::Marked { trace: inner() };
    let SourceNamedBacktrace::Marked { trace } = &marked else {
        unreachable!()
    };
    assert!(same(
        request_ref::<Backtrace>(&marked).unwrap(),
        &trace.backtrace
    ));
    let named = SourceNamedBacktrace::Named { source: inner() };
    let SourceNamedBacktrace::Named { source } = &named else {
        unreachable!()
    };
    assert!(same(
        request_ref::<Backtrace>(&named).unwrap(),
        &source.backtrace
    ));
}

// Declared by a macro that hands in the source field's name, its attributes
// and the backtrace type: the `provide` method's `self` and bindings resolve
// in the generated impl, and a `Backtrace` passed as `$t:ty` is still one.
macro_rules! provider {
    ($name:ident, $enum_name:ident, $source:ident, $(#[$m:meta])*, $trace:ty) => {
        #[derive(Error, Debug)]
        #[error("provider")]
        struct $name {
            $(#[$m])*
            $source: WithBacktrace,
        }

        #[derive(Error, Debug)]
        #[error("trace only")]
        struct TraceOnly {
            trace: $trace,
        }

        #[derive(Error, Debug)]
        enum $enum_name {
            #[error("marked")]
            Marked {
                $(#[$m])*
                $source: WithBacktrace,
            },
            #[error("traced")]
            Traced { trace: $trace },
        }
    };
}

provider!(MacroSource, MacroEnum, source, #[backtrace], Backtrace);

#[test]
fn macro_declared_types_provide() {
    let inner = || WithBacktrace {
        backtrace: Backtrace::disabled(),
    };
    let by_name = MacroSource { source: inner() };
    assert!(same(
        request_ref::<Backtrace>(&by_name).unwrap(),
        &by_name.source.backtrace
    ));
    let trace_only = TraceOnly {
        trace: Backtrace::disabled(),
    };
    assert!(same(
        request_ref::<Backtrace>(&trace_only).unwrap(),
        &trace_only.trace
    ));
    let marked = MacroEnum::Marked { source: inner() };
    let MacroEnum::Marked { source: held } = &marked else {
        unreachable!()
    };
    assert!(same(
        request_ref::<Backtrace>(&marked).unwrap(),
        &held.backtrace
    ));
    let traced = MacroEnum::Traced {
        trace: Backtrace::disabled(),
    };
    assert!(request_ref::<Backtrace>(&traced).is_some());
}
