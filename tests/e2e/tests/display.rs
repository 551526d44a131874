//! Display texts of derived errors: every placeholder form of the format
//! string, the arguments after it, and the bounds that generic fields get.

#![allow(dead_code)]

use std::fmt;
use std::path::{Path, PathBuf};

use quarvel::Error;

// ---- fields named in the format string ------------------------------------

#[derive(Error, Debug)]
#[error("user {name} has {count} items")]
struct NamedFields {
    name: String,
    count: usize,
}

#[derive(Error, Debug)]
#[error("tuple {1} before {0}, again {0}")]
struct TupleFields(u8, &'static str);

#[derive(Error, Debug)]
#[error("{0:?} then {0}")]
struct DebugThenDisplay(String);

#[derive(Error, Debug)]
#[error("{s} then {s:?}")]
struct DisplayThenDebug {
    s: String,
}

#[test]
fn named_and_positional_fields() {
    let e = NamedFields {
        name: "ann".into(),
        count: 3,
    };
    assert_eq!(e.to_string(), "user ann has 3 items");
    assert_eq!(TupleFields(7, "x").to_string(), "tuple x before 7, again 7");
    assert_eq!(DebugThenDisplay("hi".into()).to_string(), "\"hi\" then hi");
    assert_eq!(
        DisplayThenDebug { s: "hi".into() }.to_string(),
        "hi then \"hi\""
    );
}

// ---- format specs ----------------------------------------------------------

#[derive(Error, Debug)]
#[error("[{word:>8}] [{word:<5}] [{n:#x}] [{n:X}] [{n:o}] [{n:08b}] [{list:?}] [{f:.3e}] [{f:E}] [{f:.1}]")]
struct Specs {
    word: &'static str,
    n: u32,
    list: Vec<u8>,
    f: f64,
}

#[derive(Error, Debug)]
#[error("{0:>6}|{1:#?}")]
struct TupleSpecs(i32, Option<u8>);

#[test]
fn format_specs_apply_to_fields() {
    let e = Specs {
        word: "abc",
        n: 255,
        list: vec![1, 2],
        f: 1234.56,
    };
    assert_eq!(
        e.to_string(),
        "[     abc] [abc  ] [0xff] [FF] [377] [11111111] [[1, 2]] [1.235e3] [1.23456E3] [1234.6]"
    );
    assert_eq!(
        TupleSpecs(-4, Some(1)).to_string(),
        "    -4|Some(\n    1,\n)"
    );
}

// ---- escaped braces, raw names, plain text -------------------------------

#[derive(Error, Debug)]
#[error("{{literal}} {{{v}}} }} {{")]
struct Braces {
    v: u8,
}

#[derive(Error, Debug)]
#[error("only {{braces}} here")]
struct OnlyEscapedBraces;

#[derive(Error, Debug)]
#[error("plain text, no placeholders")]
struct Plain;

#[derive(Error, Debug)]
#[error(r#"raw "quoted" {v}"#)]
struct RawLiteral {
    v: u8,
}

#[derive(Error, Debug)]
#[error("type is {r#type}, debug {r#type:?}")]
struct RawField {
    r#type: &'static str,
}

#[test]
fn braces_and_raw_names() {
    assert_eq!(Braces { v: 5 }.to_string(), "{literal} {5} } {");
    assert_eq!(OnlyEscapedBraces.to_string(), "only {braces} here");
    assert_eq!(Plain.to_string(), "plain text, no placeholders");
    assert_eq!(RawLiteral { v: 1 }.to_string(), "raw \"quoted\" 1");
    assert_eq!(
        RawField { r#type: "t" }.to_string(),
        "type is t, debug \"t\""
    );
}

// ---- the user's own arguments ---------------------------------------------

#[derive(Error, Debug)]
#[error("{x} and {double}", double = .x * 2)]
struct BoundByUser {
    x: i32,
}

#[derive(Error, Debug)]
#[error("shown {x}", x = 99)]
struct UserNameHidesField {
    x: i32,
}

#[derive(Error, Debug)]
#[error("[{label:>w$}]", w = 6)]
struct WidthArgument {
    label: &'static str,
}

#[derive(Error, Debug)]
#[error("{a} {check}", check = if *.a > 1 { "big" } else { "small" })]
struct ExpressionArgument {
    a: u8,
}

#[derive(Error, Debug)]
#[error("{n} {f}", f = { let k = |v: u8| v == 1; k(1) })]
struct ClosureArgument {
    n: u8,
}

#[test]
fn names_bound_by_user_arguments() {
    assert_eq!(BoundByUser { x: 4 }.to_string(), "4 and 8");
    assert_eq!(UserNameHidesField { x: 1 }.to_string(), "shown 99");
    assert_eq!(WidthArgument { label: "ab" }.to_string(), "[    ab]");
    assert_eq!(ExpressionArgument { a: 2 }.to_string(), "2 big");
    assert_eq!(ClosureArgument { n: 3 }.to_string(), "3 true");
}

// ---- names that are not fields ---------------------------------------------

const LIMIT: usize = 10;
static UNIT: &str = "MB";

#[derive(Error, Debug)]
#[error("{size} exceeds {LIMIT} {UNIT}")]
struct NotFields {
    size: usize,
}

#[derive(Error, Debug)]
#[error("{} {a} {} {b:?} {}", "first", .b + 1, LIMIT)]
struct PositionalMixed {
    a: char,
    b: u8,
}

#[derive(Error, Debug)]
#[error("{0} {}", "arg")]
struct PositionalAfterTupleField(u8);

// A const parameter, and the generated binding of a tuple field by its name.
#[derive(Error, Debug)]
#[error("{_0} of {N} slots used")]
struct Slots<const N: usize>(usize);

#[test]
fn names_outside_the_fields_and_positional_arguments() {
    assert_eq!(NotFields { size: 11 }.to_string(), "11 exceeds 10 MB");
    assert_eq!(
        PositionalMixed { a: 'q', b: 2 }.to_string(),
        "first q 3 2 10"
    );
    assert_eq!(PositionalAfterTupleField(5).to_string(), "5 arg");
    assert_eq!(Slots::<8>(3).to_string(), "3 of 8 slots used");
}

// ---- trailing commas ---------------------------------------------------------

#[derive(Error, Debug)]
#[error("{a}")]
struct CommaOnly {
    a: u8,
}

#[derive(Error, Debug)]
#[error("{a} {}", 7)]
struct CommaAfterPositional {
    a: u8,
}

#[derive(Error, Debug)]
#[error("{a} {b}", b = (1, 2).1,)]
struct CommaAfterNamed {
    a: u8,
}

#[test]
fn trailing_commas() {
    assert_eq!(CommaOnly { a: 1 }.to_string(), "1");
    assert_eq!(CommaAfterPositional { a: 1 }.to_string(), "1 7");
    assert_eq!(CommaAfterNamed { a: 1 }.to_string(), "1 2");
}

// ---- paths through the display adapter ---------------------------------------

#[derive(Error, Debug)]
#[error("cannot read {path}")]
struct ReadFailed {
    path: PathBuf,
}

#[derive(Error, Debug)]
#[error("{0} is missing (debug {0:?})")]
struct Missing(PathBuf);

#[derive(Error, Debug)]
#[error("borrowed {path}")]
struct BorrowedPath<'a> {
    path: &'a Path,
}

#[test]
fn paths_are_shown_through_the_adapter() {
    let e = ReadFailed {
        path: PathBuf::from("/tmp/in.txt"),
    };
    assert_eq!(e.to_string(), "cannot read /tmp/in.txt");
    assert_eq!(
        Missing(PathBuf::from("a/b")).to_string(),
        "a/b is missing (debug \"a/b\")"
    );
    assert_eq!(
        BorrowedPath {
            path: Path::new("c")
        }
        .to_string(),
        "borrowed c"
    );
}

// Every `Display` placeholder of a path goes through the adapter, whatever
// comes before it and whatever its spec; other types print as they would
// without it, flags and width included.
#[derive(Error, Debug)]
#[error("{path:?} then {path} [{path:>8}] [{path:}] [{count:>4}] [{count:<3}] {count:#x} {name:?} [{name:^7}]")]
struct EveryPlaceholder {
    path: PathBuf,
    count: u32,
    name: String,
}

#[derive(Error, Debug)]
enum PathVariants {
    #[error("[{0:<6}] {0:?}")]
    Tuple(PathBuf),
}

#[test]
fn every_display_placeholder_of_a_path_is_shown() {
    let e = EveryPlaceholder {
        path: PathBuf::from("a/b"),
        count: 26,
        name: "n".into(),
    };
    let path = Path::new("a/b");
    assert_eq!(
        e.to_string(),
        format!(
            "{path:?} then {} [{:>8}] [{}] [  26] [26 ] 0x1a \"n\" [   n   ]",
            path.display(),
            path.display(),
            path.display()
        )
    );
    assert_eq!(
        PathVariants::Tuple(PathBuf::from("c")).to_string(),
        format!("[{:<6}] \"c\"", Path::new("c").display())
    );
}

// ---- inherited enum messages ---------------------------------------------------

#[derive(Error, Debug)]
#[error("operation failed on {0}")]
enum Operation {
    Read(u32),
    Write(String),
    #[error("other {code:#x}")]
    Other {
        code: u16,
    },
}

#[derive(Error, Debug)]
#[error("{id}: {}", "fixed")]
enum Shared {
    A { id: u8 },
    B { id: &'static str, extra: bool },
}

#[test]
fn inherited_messages_are_expanded_per_variant() {
    assert_eq!(Operation::Read(3).to_string(), "operation failed on 3");
    assert_eq!(
        Operation::Write("w".into()).to_string(),
        "operation failed on w"
    );
    assert_eq!(Operation::Other { code: 31 }.to_string(), "other 0x1f");
    assert_eq!(Shared::A { id: 1 }.to_string(), "1: fixed");
    assert_eq!(
        Shared::B {
            id: "b",
            extra: true
        }
        .to_string(),
        "b: fixed"
    );
}

// ---- generic fields and their inferred bounds ------------------------------------

#[derive(Error, Debug)]
#[error("debug {value:?}, display {label}, hex {bits:#x}")]
struct GenericFields<V, L, B> {
    value: V,
    label: L,
    bits: B,
}

#[derive(Error, Debug)]
enum GenericEnum<T, U> {
    #[error("got {0:?}")]
    Got(T),
    #[error("shown {shown}")]
    Shown { shown: U },
}

/// Displays but has no `Debug`: the field bound must be `Display` only.
struct OnlyDisplay;

impl fmt::Display for OnlyDisplay {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("only-display")
    }
}

#[derive(Error)]
#[error("wrapped {0}")]
struct DisplayOnlyWrapper<T>(T);

impl<T> fmt::Debug for DisplayOnlyWrapper<T> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("DisplayOnlyWrapper")
    }
}

/// Has `Debug` but no `Display`: used only with `{:?}`.
#[derive(Debug)]
struct OnlyDebug;

#[test]
fn generic_fields_get_the_bounds_they_need() {
    let e = GenericFields {
        value: vec![1, 2],
        label: "l",
        bits: 255u8,
    };
    assert_eq!(e.to_string(), "debug [1, 2], display l, hex 0xff");
    assert_eq!(
        GenericEnum::<OnlyDebug, u8>::Got(OnlyDebug).to_string(),
        "got OnlyDebug"
    );
    assert_eq!(
        GenericEnum::<OnlyDebug, u8>::Shown { shown: 2 }.to_string(),
        "shown 2"
    );
    assert_eq!(
        DisplayOnlyWrapper(OnlyDisplay).to_string(),
        "wrapped only-display"
    );
}

// ---- non-ASCII placeholder names -------------------------------------------------

#[derive(Error, Debug)]
#[error("{länge} m, {ärger:?}, {größe:>3}")]
struct Messung {
    länge: u32,
    ärger: &'static str,
    größe: u8,
}

#[test]
fn non_ascii_placeholder_names_bind_their_fields() {
    let e = Messung {
        länge: 12,
        ärger: "viel",
        größe: 7,
    };
    assert_eq!(e.to_string(), "12 m, \"viel\",   7");
}

// ---- literals passed through to the generated code ----------------------------
// The bridge makes plain string literals and small integers directly and
// parses every other literal; each form must reach the output unchanged.

#[derive(Error, Debug)]
#[error("tab\there, quote \" and \\, it's \u{e9}t\x65 {0}")]
struct Escapes(u8);

#[derive(Error, Debug)]
#[error("it's é, \"{0}\"")]
struct QuotesAndNonAscii(&'static str);

#[derive(Error, Debug)]
#[error("{0}{9}{10}{11}")]
struct TwelveFields(u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u16, u32);

#[derive(Error, Debug)]
#[error(
    "{a} {b} {c} {d} {e} {f} {g}",
    a = 0,
    b = 123_456_789,
    c = 1_000_000_000,
    d = 0x1F,
    e = 2u8,
    f = 1.5,
    g = 'q'
)]
struct ArgumentLiterals;

#[test]
fn literals_reach_the_output_unchanged() {
    assert_eq!(
        Escapes(3).to_string(),
        "tab\there, quote \" and \\, it's ét\x65 3"
    );
    assert_eq!(QuotesAndNonAscii("x").to_string(), "it's é, \"x\"");
    assert_eq!(
        TwelveFields(1, 0, 0, 0, 0, 0, 0, 0, 0, 9, 10, 11).to_string(),
        "191011"
    );
    assert_eq!(
        ArgumentLiterals.to_string(),
        "0 123456789 1000000000 31 2 1.5 q"
    );
}
