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
//! ```
//! A span is a handle: 0 is the call site, otherwise input index * 3 + 1 +
//! part, where part 0, 1, 2 is a group's whole, opening or closing span (a
//! leaf has its own span for all three); bit 31 set asks for that location
//! alone (see `LOCATION_ONLY`), bit 30 for that location with names resolved
//! at the mixed site (`MIXED_SITE`).
//!
//! This code runs unoptimised (cargo builds proc-macros at opt-level 0), where
//! every function call, trait conversion, `?` and iterator adapter is a real
//! call while slice indexing and arithmetic on locals are not. The loop in
//! `rebuild` is therefore written with plain indexing: each record checks its
//! fixed-size header once and then reads its fields with `read_u32!`, the
//! common call-site span takes no call, and the trees of all open groups share
//! one vector.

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

/// The little-endian u32 at `$at` in `$bytes`; the caller has checked that it
/// is there. A macro rather than a function: it is read several times per
/// record, and a call costs more than the read at opt-level 0.
macro_rules! read_u32 {
    ($bytes:expr, $at:expr) => {
        ($bytes[$at] as u32)
            | ($bytes[$at + 1] as u32) << 8
            | ($bytes[$at + 2] as u32) << 16
            | ($bytes[$at + 3] as u32) << 24
    };
}

/// A fresh group whose trees are being collected: they are the trees from
/// `start` on in the shared vector.
struct OpenGroup {
    delimiter: Delimiter,
    span: Span,
    start: usize,
}

/// Builds the output in one pass over the records. `input` holds the input's
/// token trees in pre-order, which InputTree records clone and span handles
/// name; `call_site` is the span of handle 0.
#[allow(clippy::cast_lossless)] // `as` casts in read_u32!: no call, unlike u32::from
pub(crate) fn rebuild(
    bytes: &[u8],
    input: &[TokenTree],
    call_site: Span,
) -> Result<TokenStream, String> {
    // The trees of the root and of every open group, innermost group last.
    let mut trees: Vec<TokenTree> = Vec::with_capacity(64);
    let mut open: Vec<OpenGroup> = Vec::with_capacity(8);
    let end = bytes.len();
    let mut pos = 0;
    while pos < end {
        let kind = bytes[pos];
        let header = match kind {
            0 | 2 | 5 => 9,
            1 => 7,
            3 => 6,
            4 => 1,
            other => return Err(format!("bad output record kind {other}")),
        };
        if end - pos < header {
            return Err(TRUNCATED.to_owned());
        }
        if kind == 4 {
            pos += 1;
            let Some(group) = open.pop() else {
                return Err("unbalanced group close in the output".to_owned());
            };
            let stream: TokenStream = trees.drain(group.start..).collect();
            let mut tree = Group::new(group.delimiter, stream);
            tree.set_span(group.span);
            trees.push(TokenTree::Group(tree));
            continue;
        }
        // Every other record starts with a u32 after its kind: the span
        // handle, or for an InputTree the input index.
        let first = read_u32!(bytes, pos + 1);
        if kind == 5 {
            let handle = read_u32!(bytes, pos + 5);
            pos += header;
            let index = first as usize;
            if index >= input.len() {
                return Err(format!("input tree {index} is out of range"));
            }
            let mut tree = input[index].clone();
            if handle != KEEP_SPAN {
                respan_clone(&mut tree, handle, input, call_site)?;
            }
            trees.push(tree);
            continue;
        }
        let span = if first == 0 {
            call_site
        } else {
            span_at(input, call_site, first)?
        };
        match kind {
            0 | 2 => {
                let len = read_u32!(bytes, pos + 5) as usize;
                let start = pos + header;
                if end - start < len {
                    return Err(TRUNCATED.to_owned());
                }
                pos = start + len;
                let Ok(text) = std::str::from_utf8(&bytes[start..pos]) else {
                    return Err("a token text in the output is not UTF-8".to_owned());
                };
                let tree = if kind == 0 {
                    TokenTree::Ident(make_ident(text, span)?)
                } else {
                    TokenTree::Literal(make_literal(text, span)?)
                };
                trees.push(tree);
            }
            1 => {
                let (ch, spacing) = (bytes[pos + 5], bytes[pos + 6]);
                pos += header;
                let spacing = match spacing {
                    0 => Spacing::Alone,
                    1 => Spacing::Joint,
                    other => return Err(format!("bad punct spacing {other}")),
                };
                if !is_punct_char(ch) {
                    return Err(format!("bad punct character {ch}"));
                }
                let mut punct = Punct::new(ch as char, spacing);
                punct.set_span(span);
                trees.push(TokenTree::Punct(punct));
            }
            _ => {
                let delimiter = match bytes[pos + 5] {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    other => return Err(format!("bad delimiter {other}")),
                };
                pos += header;
                open.push(OpenGroup {
                    delimiter,
                    span,
                    start: trees.len(),
                });
            }
        }
    }
    if !open.is_empty() {
        return Err("unclosed group in the output".to_owned());
    }
    Ok(trees.into_iter().collect())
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

fn is_punct_char(ch: u8) -> bool {
    matches!(
        ch,
        b'=' | b'<'
            | b'>'
            | b'!'
            | b'~'
            | b'+'
            | b'-'
            | b'*'
            | b'/'
            | b'%'
            | b'^'
            | b'&'
            | b'|'
            | b'@'
            | b'.'
            | b','
            | b';'
            | b':'
            | b'#'
            | b'$'
            | b'?'
            | b'\''
    )
}

fn make_ident(text: &str, span: Span) -> Result<Ident, String> {
    let b = text.as_bytes();
    if b.len() > 2 && b[0] == b'r' && b[1] == b'#' {
        Ok(Ident::new_raw(&text[2..], span))
    } else if b.is_empty() {
        Err("an empty identifier in the output".to_owned())
    } else {
        Ok(Ident::new(text, span))
    }
}

/// A literal from its text. A plain string literal (printable ASCII without
/// quote or backslash inside) is made directly, which gives the same token
/// as lexing its text and skips the compiler's lexer; every other literal is
/// lexed.
fn make_literal(text: &str, span: Span) -> Result<Literal, String> {
    let mut literal = if is_plain_string(text.as_bytes()) {
        Literal::string(&text[1..text.len() - 1])
    } else {
        match text.parse::<Literal>() {
            Ok(literal) => literal,
            Err(_) => return Err(format!("the literal `{text}` does not parse")),
        }
    };
    literal.set_span(span);
    Ok(literal)
}

/// `"..."` with only printable ASCII other than `"` and `\` between the quotes.
fn is_plain_string(b: &[u8]) -> bool {
    let n = b.len();
    if n < 2 || b[0] != b'"' || b[n - 1] != b'"' {
        return false;
    }
    let mut i = 1;
    while i < n - 1 {
        let c = b[i];
        if c < b' ' || c > b'~' || c == b'"' || c == b'\\' {
            return false;
        }
        i += 1;
    }
    true
}
