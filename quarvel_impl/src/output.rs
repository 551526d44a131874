//! Rebuilding the compiler's token stream from the core's output records.
//!
//! Records, until the end of the buffer (little-endian):
//! ```text
//! 0 Ident:      u32 span, u32 length, text (`r#` marks a raw identifier)
//! 1 Punct:      u32 span, u8 character, u8 spacing
//! 2 Literal:    u32 span, u32 length, text
//! 3 GroupOpen:  u32 span, u8 delimiter
//! 4 GroupClose
//! 5 InputTree:  u32 input index, u32 span (0xFFFFFFFF keeps the tree's own)
//! 6 IdentAgain: u32 span, u32 n (the identifier of the n-th Ident record,
//!               counted from 0, with this span)
//! ```
//! The core sends each identifier text once per output; a clone of the
//! identifier built for it costs far less than building (and interning) it
//! again.
//! A span is a handle: 0 is the call site, otherwise input index * 3 + 1 +
//! part, where part 0, 1, 2 is a group's whole, opening or closing span (a
//! leaf has its own span for all three); bit 31 set asks for that location
//! alone (see `LOCATION_ONLY`), bit 30 for that location with names resolved
//! at the mixed site (`MIXED_SITE`).
//!
//! This code runs unoptimised (cargo builds proc-macros at opt-level 0), where
//! every function call, trait conversion, `?` and iterator adapter is a real
//! call while slice patterns and arithmetic on locals are not. Records are
//! therefore matched with slice patterns and macros, the common call-site
//! span takes no call, and each group's trees go straight from the records
//! into the compiler's stream builder (`TokenStream::from_iter` over
//! `Trees`), with no vector of trees in between.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

const KEEP_SPAN: u32 = 0xFFFF_FFFF;
/// Set in a span handle that asks for the location of the handle below it
/// alone: the name resolution stays that of the call site for a new token,
/// and that of the input tree for a cloned one.
const LOCATION_ONLY: u32 = 0x8000_0000;
/// Set in a span handle that asks for the location of the handle below it
/// with names resolved at the mixed site.
const MIXED_SITE: u32 = 0x4000_0000;
const TRUNCATED: &str = "the output buffer is truncated";
/// The nesting depth of fresh groups up to which each group's stream is
/// built by a nested `from_iter` on the Rust stack (about 3 KiB a level at
/// opt-level 0; an expansion nests fewer than ten deep). Deeper groups, which
/// only a deeply nested input brings, are built by `deep_group_stream` with an
/// explicit stack, so no output can overflow the stack.
const MAX_NESTED_STREAMS: usize = 32;

/// The little-endian u32 of four bytes bound by a slice pattern. A macro
/// rather than a function: a call costs more than the read at opt-level 0.
macro_rules! le_u32 {
    ($b0:expr, $b1:expr, $b2:expr, $b3:expr) => {
        ($b0 as u32) | ($b1 as u32) << 8 | ($b2 as u32) << 16 | ($b3 as u32) << 24
    };
}

/// Builds the output in one pass over the records. `input` holds the input's
/// token trees in pre-order, which `InputTree` records clone and span handles
/// name; `call_site` is the span of handle 0.
pub(crate) fn rebuild(
    bytes: &[u8],
    input: &[TokenTree],
    call_site: Span,
) -> Result<TokenStream, String> {
    let mut records = Records {
        rest: bytes,
        input,
        call_site,
        depth: 0,
        idents: Vec::with_capacity(64),
        error: None,
    };
    let stream = Trees::new(&mut records).collect();
    match records.error {
        None => Ok(stream),
        Some(reason) => Err(reason),
    }
}

/// The records not read yet, shared by the streams being built for the root
/// and for the fresh groups open around the next record.
struct Records<'a> {
    rest: &'a [u8],
    input: &'a [TokenTree],
    call_site: Span,
    /// The number of fresh groups open around the next record.
    depth: usize,
    /// The identifier of every `Ident` record so far, for `IdentAgain` records.
    idents: Vec<Ident>,
    /// The first failure. A stream's trees cannot return it, so it is kept
    /// here and `rest` is emptied, which ends every open stream at once.
    error: Option<String>,
}

/// Where `read_trees` stopped.
enum Stop {
    /// The innermost open group closed, or the records ended.
    Close,
    /// A fresh group opened, with this delimiter and span, nested deeper than
    /// `MAX_NESTED_STREAMS`.
    DeepOpen(Delimiter, Span),
}

/// The trees of the root or of one fresh group, read up to the group's
/// close.
struct Trees<'r, 'a> {
    records: &'r mut Records<'a>,
    /// The trees read ahead for `next`.
    read_ahead: Option<std::vec::IntoIter<TokenTree>>,
}

impl<'r, 'a> Trees<'r, 'a> {
    fn new(records: &'r mut Records<'a>) -> Self {
        Trees {
            records,
            read_ahead: None,
        }
    }
}

impl Iterator for Trees<'_, '_> {
    type Item = TokenTree;

    // `TokenStream::from_iter` takes the trees through `for_each`; one by
    // one, they are read ahead into a vector first.
    fn next(&mut self) -> Option<TokenTree> {
        let records = &mut *self.records;
        self.read_ahead
            .get_or_insert_with(|| {
                let mut trees = Vec::new();
                records.read_group(&mut |tree| trees.push(tree));
                trees.into_iter()
            })
            .next()
    }

    // The default `for_each` goes through `fold` and two closures, real
    // calls at opt-level 0: here the records hand each tree straight to the
    // stream builder's closure.
    fn for_each<F: FnMut(TokenTree)>(self, mut push: F) {
        match self.read_ahead {
            None => self.records.read_group(&mut push),
            Some(trees) => trees.for_each(push),
        }
    }
}

/// A fresh group whose trees `deep_group_stream` is collecting: they are the
/// trees from `start` on in its vector.
struct OpenGroup {
    delimiter: Delimiter,
    span: Span,
    start: usize,
}

impl Records<'_> {
    /// Keeps the first failure and drops the records left.
    fn fail(&mut self, reason: String) -> Stop {
        if self.error.is_none() {
            self.error = Some(reason);
        }
        self.rest = &[];
        Stop::Close
    }

    /// Hands `push` the trees up to the close of the innermost open group,
    /// building the groups nested too deep for `read_trees` here.
    fn read_group<F: FnMut(TokenTree)>(&mut self, push: &mut F) {
        while let Stop::DeepOpen(delimiter, span) = self.read_trees(push) {
            let stream = self.deep_group_stream();
            push(make_group(delimiter, span, stream));
        }
    }

    /// The trees of a group nested deeper than `MAX_NESTED_STREAMS`, read up
    /// to its close: the trees of the groups open inside it share one
    /// vector, and a group's are split off its tail when it closes.
    fn deep_group_stream(&mut self) -> TokenStream {
        let mut trees: Vec<TokenTree> = Vec::new();
        let mut open: Vec<OpenGroup> = Vec::new();
        loop {
            let stop = self.read_trees(&mut |tree| trees.push(tree));
            if let Stop::DeepOpen(delimiter, span) = stop {
                open.push(OpenGroup {
                    delimiter,
                    span,
                    start: trees.len(),
                });
                continue;
            }
            let Some(group) = open.pop() else {
                return trees.into_iter().collect();
            };
            let stream = trees.split_off(group.start).into_iter().collect();
            trees.push(make_group(group.delimiter, group.span, stream));
        }
    }

    /// Reads records and hands each tree they make to `push`, up to the
    /// close of the innermost open group. The trees of a fresh group are read
    /// by a nested call, through `TokenStream::from_iter`, up to
    /// `MAX_NESTED_STREAMS` deep; a deeper group stops the reading.
    ///
    /// Each record is matched with one slice pattern, which checks its length
    /// once and binds its fields and the rest of the buffer without a bounds
    /// check or a call per byte.
    #[allow(clippy::cast_lossless)] // `as` casts in le_u32!: no call, unlike u32::from
    #[allow(clippy::too_many_lines)] // every record's arm inline: a call per record costs at opt-level 0
    fn read_trees<F: FnMut(TokenTree)>(&mut self, push: &mut F) -> Stop {
        let (input, call_site) = (self.input, self.call_site);
        macro_rules! fail {
            ($reason:expr) => {
                return self.fail($reason)
            };
        }
        // The span that a record's handle names; handle 0, the call site, is
        // most of them and takes no call.
        macro_rules! span {
            ($b0:expr, $b1:expr, $b2:expr, $b3:expr) => {
                match le_u32!($b0, $b1, $b2, $b3) {
                    0 => call_site,
                    handle => match span_at(input, call_site, handle) {
                        Ok(span) => span,
                        Err(reason) => fail!(reason),
                    },
                }
            };
        }
        loop {
            let rest = self.rest;
            match *rest {
                [] if self.depth == 0 => return Stop::Close,
                [] => fail!("unclosed group in the output".to_owned()),
                [kind @ (0 | 2), s0, s1, s2, s3, n0, n1, n2, n3, ref tail @ ..] => {
                    let len = le_u32!(n0, n1, n2, n3) as usize;
                    if tail.len() < len {
                        fail!(TRUNCATED.to_owned());
                    }
                    // Two range indexes: far cheaper than `split_at` at opt-level 0.
                    let (text, after) = (&tail[..len], &tail[len..]);
                    let Ok(text) = std::str::from_utf8(text) else {
                        fail!("a token text in the output is not UTF-8".to_owned());
                    };
                    let span = span!(s0, s1, s2, s3);
                    self.rest = after;
                    if kind == 0 {
                        if len == 0 {
                            fail!("an empty identifier in the output".to_owned());
                        }
                        let ident = make_ident(text, span);
                        self.idents.push(ident.clone());
                        push(TokenTree::Ident(ident));
                    } else {
                        match make_literal(text, span) {
                            Ok(literal) => push(TokenTree::Literal(literal)),
                            Err(reason) => fail!(reason),
                        }
                    }
                }
                [1, s0, s1, s2, s3, ch, spacing, ref tail @ ..] => {
                    self.rest = tail;
                    let spacing = match spacing {
                        0 => Spacing::Alone,
                        1 => Spacing::Joint,
                        other => fail!(format!("bad punct spacing {other}")),
                    };
                    if !IS_PUNCT[ch as usize] {
                        fail!(format!("bad punct character {ch}"));
                    }
                    let mut punct = Punct::new(ch as char, spacing);
                    punct.set_span(span!(s0, s1, s2, s3));
                    push(TokenTree::Punct(punct));
                }
                [3, s0, s1, s2, s3, delimiter, ref tail @ ..] => {
                    self.rest = tail;
                    if delimiter as usize >= DELIMITERS.len() {
                        fail!(format!("bad delimiter {delimiter}"));
                    }
                    let delimiter = DELIMITERS[delimiter as usize];
                    let span = span!(s0, s1, s2, s3);
                    self.depth += 1;
                    if self.depth > MAX_NESTED_STREAMS {
                        return Stop::DeepOpen(delimiter, span);
                    }
                    let stream = Trees::new(self).collect();
                    push(make_group(delimiter, span, stream));
                }
                [4, ..] if self.depth == 0 => {
                    fail!("unbalanced group close in the output".to_owned());
                }
                [4, ref tail @ ..] => {
                    self.rest = tail;
                    self.depth -= 1;
                    return Stop::Close;
                }
                [5, i0, i1, i2, i3, s0, s1, s2, s3, ref tail @ ..] => {
                    self.rest = tail;
                    let index = le_u32!(i0, i1, i2, i3) as usize;
                    if index >= input.len() {
                        fail!(format!("input tree {index} is out of range"));
                    }
                    let mut tree = input[index].clone();
                    let handle = le_u32!(s0, s1, s2, s3);
                    if handle != KEEP_SPAN {
                        if let Err(reason) = respan_clone(&mut tree, handle, input, call_site) {
                            fail!(reason);
                        }
                    }
                    push(tree);
                }
                [6, s0, s1, s2, s3, n0, n1, n2, n3, ref tail @ ..] => {
                    self.rest = tail;
                    let n = le_u32!(n0, n1, n2, n3) as usize;
                    if n >= self.idents.len() {
                        fail!(format!("identifier {n} is not in the output yet"));
                    }
                    let mut ident = self.idents[n].clone();
                    ident.set_span(span!(s0, s1, s2, s3));
                    push(TokenTree::Ident(ident));
                }
                [0..=6, ..] => fail!(TRUNCATED.to_owned()),
                [other, ..] => fail!(format!("bad output record kind {other}")),
            }
        }
    }
}

/// A fresh group around `stream`, inlined like `make_ident`.
#[allow(clippy::inline_always)]
#[inline(always)]
fn make_group(delimiter: Delimiter, span: Span, stream: TokenStream) -> TokenTree {
    let mut group = Group::new(delimiter, stream);
    group.set_span(span);
    TokenTree::Group(group)
}

/// Gives a cloned input tree the span that its record asks for: another one,
/// or another location with the tree's own resolution (`LOCATION_ONLY`).
fn respan_clone(
    tree: &mut TokenTree,
    handle: u32,
    input: &[TokenTree],
    call_site: Span,
) -> Result<(), String> {
    let span = if handle & LOCATION_ONLY == 0 {
        span_at(input, call_site, handle)?
    } else {
        tree.span()
            .located_at(span_at(input, call_site, handle & !LOCATION_ONLY)?)
    };
    tree.set_span(span);
    Ok(())
}

/// The span that a handle names (see the module documentation), looked up
/// in the input trees. With `LOCATION_ONLY` set, the span is that location
/// resolved at the call site; with `MIXED_SITE`, resolved at the mixed site.
fn span_at(input: &[TokenTree], call_site: Span, handle: u32) -> Result<Span, String> {
    let location = handle & !(LOCATION_ONLY | MIXED_SITE);
    let span = if location == 0 {
        call_site
    } else {
        let index = ((location - 1) / 3) as usize;
        if index >= input.len() {
            return Err(format!("span handle {handle} is out of range"));
        }
        match &input[index] {
            TokenTree::Group(group) => match (location - 1) % 3 {
                0 => group.span(),
                1 => group.span_open(),
                _ => group.span_close(),
            },
            leaf => leaf.span(),
        }
    };
    if handle & LOCATION_ONLY != 0 {
        Ok(span.resolved_at(call_site))
    } else if handle & MIXED_SITE != 0 {
        Ok(span.resolved_at(Span::mixed_site()))
    } else {
        Ok(span)
    }
}

/// The delimiters of group records, by code.
static DELIMITERS: [Delimiter; 4] = [
    Delimiter::Parenthesis,
    Delimiter::Brace,
    Delimiter::Bracket,
    Delimiter::None,
];

/// The characters a punct may be, by byte value: a table, which takes no call
/// to look up (a `static`: a `const` array is copied at each use at
/// opt-level 0).
static IS_PUNCT: [bool; 256] = {
    let mut table = [false; 256];
    let chars = b"=<>!~+-*/%^&|@.,;:#$?'";
    let mut i = 0;
    while i < chars.len() {
        table[chars[i] as usize] = true;
        i += 1;
    }
    table
};

/// An identifier from its non-empty text (`r#` marks a raw one). Inlined
/// even at opt-level 0, which honours only `inline(always)`: a call per
/// identifier costs more than the test.
#[allow(clippy::inline_always)]
#[inline(always)]
fn make_ident(text: &str, span: Span) -> Ident {
    let b = text.as_bytes();
    if b.len() > 2 && b[0] == b'r' && b[1] == b'#' {
        Ident::new_raw(&text[2..], span)
    } else {
        Ident::new(text, span)
    }
}

/// A literal from its text. A plain string literal (printable ASCII without
/// quote or backslash inside) and a small unsuffixed integer are made
/// directly, which gives the same token as lexing their text and skips the
/// compiler's lexer; every other literal is lexed.
fn make_literal(text: &str, span: Span) -> Result<Literal, String> {
    let b = text.as_bytes();
    let mut literal = if is_plain_string(b) {
        Literal::string(&text[1..text.len() - 1])
    } else if let Some(value) = small_integer(b) {
        Literal::u32_unsuffixed(value)
    } else {
        match text.parse::<Literal>() {
            Ok(literal) => literal,
            Err(_) => return Err(format!("the literal `{text}` does not parse")),
        }
    };
    literal.set_span(span);
    Ok(literal)
}

/// The value of decimal digits that `u32_unsuffixed` writes back exactly: up
/// to nine digits, no leading zero.
fn small_integer(b: &[u8]) -> Option<u32> {
    let n = b.len();
    if n == 0 || n > 9 || (b[0] == b'0' && n > 1) {
        return None;
    }
    let mut value = 0;
    let mut i = 0;
    while i < n {
        let digit = b[i];
        if !digit.is_ascii_digit() {
            return None;
        }
        value = value * 10 + u32::from(digit - b'0');
        i += 1;
    }
    Some(value)
}

/// `"..."` with only printable ASCII other than `"` and `\` between the quotes.
fn is_plain_string(b: &[u8]) -> bool {
    let n = b.len();
    if n < 2 || b[0] != b'"' || b[n - 1] != b'"' {
        return false;
    }
    let last = n - 1;
    let mut i = 1;
    while i < last {
        if !IS_PLAIN_STRING_BYTE[b[i] as usize] {
            return false;
        }
        i += 1;
    }
    true
}

/// The bytes a plain string literal may hold between its quotes: printable
/// ASCII other than `"` and `\` (a table, like `IS_PUNCT`).
static IS_PLAIN_STRING_BYTE: [bool; 256] = {
    let mut table = [false; 256];
    let mut c = b' ';
    while c <= b'~' {
        table[c as usize] = c != b'"' && c != b'\\';
        c += 1;
    }
    table
};
