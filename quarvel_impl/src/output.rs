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
//! part, where part 0, 1, 2 is a group's whole, opening or closing span; bit
//! 31 set asks for that location alone (see `LOCATION_ONLY`), bit 30 for that
//! location with names resolved at the mixed site (`MIXED_SITE`).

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

/// A fresh group being filled.
struct Building {
    delimiter: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
}

/// Builds the output in one pass over the records. This code runs unoptimised
/// (cargo builds proc-macros at opt-level 0), where every small call and
/// every generic slice helper costs, so each record checks its fixed-size
/// header once and then reads it with plain indexing.
pub(crate) fn rebuild(
    bytes: &[u8],
    input: &[TokenTree],
    spans: &[Span],
) -> Result<TokenStream, String> {
    let mut root: Vec<TokenTree> = Vec::with_capacity(16);
    let mut stack: Vec<Building> = Vec::new();
    let mut pos = 0;
    while pos < bytes.len() {
        let kind = bytes[pos];
        let header = match kind {
            0 | 2 | 5 => 9,
            1 => 7,
            3 => 6,
            4 => 1,
            other => return Err(format!("bad output record kind {other}")),
        };
        if bytes.len() - pos < header {
            return Err(TRUNCATED.to_owned());
        }
        // Every record but a group close starts with a u32 after its kind.
        let first = if header > 1 {
            le_u32(bytes, pos + 1)
        } else {
            0
        };
        let tree = match kind {
            0 => {
                let text = token_text(bytes, pos + 5)?;
                pos += header + text.len();
                TokenTree::Ident(make_ident(text, span_at(spans, first)?)?)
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
                let mut punct = Punct::new(char::from(ch), spacing);
                punct.set_span(span_at(spans, first)?);
                TokenTree::Punct(punct)
            }
            2 => {
                let text = token_text(bytes, pos + 5)?;
                pos += header + text.len();
                let mut literal: Literal = text
                    .parse()
                    .map_err(|_| format!("the literal `{text}` does not parse"))?;
                literal.set_span(span_at(spans, first)?);
                TokenTree::Literal(literal)
            }
            3 => {
                let delimiter = match bytes[pos + 5] {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    other => return Err(format!("bad delimiter {other}")),
                };
                pos += header;
                stack.push(Building {
                    delimiter,
                    span: span_at(spans, first)?,
                    trees: Vec::with_capacity(8),
                });
                continue;
            }
            4 => {
                pos += header;
                let building = stack.pop().ok_or("unbalanced group close in the output")?;
                let mut group =
                    Group::new(building.delimiter, building.trees.into_iter().collect());
                group.set_span(building.span);
                TokenTree::Group(group)
            }
            _ => {
                let handle = le_u32(bytes, pos + 5);
                pos += header;
                let index = first as usize;
                if index >= input.len() {
                    return Err(format!("input tree {index} is out of range"));
                }
                let mut tree = input[index].clone();
                respan_clone(&mut tree, handle, spans)?;
                tree
            }
        };
        match stack.last_mut() {
            Some(building) => building.trees.push(tree),
            None => root.push(tree),
        }
    }
    if !stack.is_empty() {
        return Err("unclosed group in the output".to_owned());
    }
    Ok(root.into_iter().collect())
}

/// Gives a cloned input tree the span that its record asks for: its own
/// (`KEEP_SPAN`), another one, or another location with its own resolution
/// (`LOCATION_ONLY`).
fn respan_clone(tree: &mut TokenTree, handle: u32, spans: &[Span]) -> Result<(), String> {
    if handle == KEEP_SPAN {
        return Ok(());
    }
    let span = if handle & LOCATION_ONLY == 0 {
        span_at(spans, handle)?
    } else {
        tree.span()
            .located_at(span_at(spans, handle & !LOCATION_ONLY)?)
    };
    tree.set_span(span);
    Ok(())
}

/// The little-endian u32 at `at`; the caller has checked that it is there.
fn le_u32(bytes: &[u8], at: usize) -> u32 {
    u32::from(bytes[at])
        | u32::from(bytes[at + 1]) << 8
        | u32::from(bytes[at + 2]) << 16
        | u32::from(bytes[at + 3]) << 24
}

/// The text whose u32 length is at `at` and whose bytes follow it.
fn token_text(bytes: &[u8], at: usize) -> Result<&str, String> {
    let len = le_u32(bytes, at) as usize;
    let start = at + 4;
    if bytes.len() - start < len {
        return Err(TRUNCATED.to_owned());
    }
    std::str::from_utf8(&bytes[start..start + len])
        .map_err(|_| "a token text in the output is not UTF-8".to_owned())
}

/// Handle 0 is the call site; otherwise input index * 3 + 1 + part, where
/// part 0, 1, 2 is a group's whole, opening or closing span: exactly the
/// layout of the span table that flattening built. With `LOCATION_ONLY`
/// set, the span is that location resolved at the call site (at index 0);
/// with `MIXED_SITE`, that location resolved at the mixed site.
fn span_at(spans: &[Span], handle: u32) -> Result<Span, String> {
    let index = (handle & !(LOCATION_ONLY | MIXED_SITE)) as usize;
    if index >= spans.len() {
        return Err(format!("span handle {handle} is out of range"));
    }
    if handle & LOCATION_ONLY != 0 {
        Ok(spans[index].resolved_at(spans[0]))
    } else if handle & MIXED_SITE != 0 {
        Ok(spans[index].resolved_at(Span::mixed_site()))
    } else {
        Ok(spans[index])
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
    match text.strip_prefix("r#") {
        Some(raw) if !raw.is_empty() => Ok(Ident::new_raw(raw, span)),
        _ if !text.is_empty() => Ok(Ident::new(text, span)),
        _ => Err("an empty identifier in the output".to_owned()),
    }
}
