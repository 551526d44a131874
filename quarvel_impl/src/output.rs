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
//! part, where part 0, 1, 2 is a group's whole, opening or closing span.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

const KEEP_SPAN: u32 = 0xFFFF_FFFF;
const TRUNCATED: &str = "the output buffer is truncated";

/// A fresh group being filled.
struct Building {
    delimiter: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
}

/// Builds the output in one pass over the records. This code runs unoptimised
/// (cargo builds proc-macros at opt-level 0), so it reads the buffer directly
/// instead of going through layers of small helpers.
pub(crate) fn rebuild(
    bytes: &[u8],
    input: &[TokenTree],
    call_site: Span,
) -> Result<TokenStream, String> {
    let mut r = Reader {
        bytes,
        pos: 0,
        input,
        call_site,
    };
    let mut root: Vec<TokenTree> = Vec::with_capacity(16);
    let mut stack: Vec<Building> = Vec::new();
    while r.pos < bytes.len() {
        let kind = bytes[r.pos];
        r.pos += 1;
        let tree = match kind {
            0 => {
                let span = r.span()?;
                TokenTree::Ident(make_ident(r.text()?, span)?)
            }
            1 => {
                let span = r.span()?;
                let [ch, spacing] = r.two_bytes()?;
                let spacing = match spacing {
                    0 => Spacing::Alone,
                    1 => Spacing::Joint,
                    other => return Err(format!("bad punct spacing {other}")),
                };
                if !b"=<>!~+-*/%^&|@.,;:#$?'".contains(&ch) {
                    return Err(format!("bad punct character {ch}"));
                }
                let mut punct = Punct::new(char::from(ch), spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            2 => {
                let span = r.span()?;
                let text = r.text()?;
                let mut literal: Literal = text
                    .parse()
                    .map_err(|_| format!("the literal `{text}` does not parse"))?;
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            3 => {
                let span = r.span()?;
                let delimiter = match r.byte()? {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    other => return Err(format!("bad delimiter {other}")),
                };
                stack.push(Building {
                    delimiter,
                    span,
                    trees: Vec::with_capacity(8),
                });
                continue;
            }
            4 => {
                let building = stack.pop().ok_or("unbalanced group close in the output")?;
                let mut group =
                    Group::new(building.delimiter, building.trees.into_iter().collect());
                group.set_span(building.span);
                TokenTree::Group(group)
            }
            5 => {
                let index = r.u32()? as usize;
                let mut tree = input
                    .get(index)
                    .ok_or_else(|| format!("input tree {index} is out of range"))?
                    .clone();
                let handle = r.u32()?;
                if handle != KEEP_SPAN {
                    tree.set_span(r.resolve(handle)?);
                }
                tree
            }
            other => return Err(format!("bad output record kind {other}")),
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

fn make_ident(text: &str, span: Span) -> Result<Ident, String> {
    match text.strip_prefix("r#") {
        Some(raw) if !raw.is_empty() => Ok(Ident::new_raw(raw, span)),
        _ if !text.is_empty() => Ok(Ident::new(text, span)),
        _ => Err("an empty identifier in the output".to_owned()),
    }
}

struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
    input: &'a [TokenTree],
    call_site: Span,
}

impl<'a> Reader<'a> {
    fn byte(&mut self) -> Result<u8, String> {
        let b = *self.bytes.get(self.pos).ok_or(TRUNCATED)?;
        self.pos += 1;
        Ok(b)
    }

    fn two_bytes(&mut self) -> Result<[u8; 2], String> {
        match self.bytes.get(self.pos..self.pos + 2) {
            Some(b) => {
                self.pos += 2;
                Ok([b[0], b[1]])
            }
            None => Err(TRUNCATED.to_owned()),
        }
    }

    fn u32(&mut self) -> Result<u32, String> {
        match self.bytes.get(self.pos..self.pos + 4) {
            Some(b) => {
                self.pos += 4;
                Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
            }
            None => Err(TRUNCATED.to_owned()),
        }
    }

    fn text(&mut self) -> Result<&'a str, String> {
        let len = self.u32()? as usize;
        let bytes = self
            .bytes
            .get(self.pos..self.pos.saturating_add(len))
            .ok_or(TRUNCATED)?;
        self.pos += len;
        std::str::from_utf8(bytes).map_err(|_| "a token text in the output is not UTF-8".to_owned())
    }

    fn span(&mut self) -> Result<Span, String> {
        let handle = self.u32()?;
        self.resolve(handle)
    }

    /// Handle 0 is the call site; otherwise input index * 3 + 1 + part, where
    /// part 0, 1, 2 is a group's whole, opening or closing span.
    fn resolve(&self, handle: u32) -> Result<Span, String> {
        if handle == 0 {
            return Ok(self.call_site);
        }
        let index = ((handle - 1) / 3) as usize;
        match self.input.get(index) {
            Some(TokenTree::Group(g)) => Ok(match (handle - 1) % 3 {
                0 => g.span(),
                1 => g.span_open(),
                _ => g.span_close(),
            }),
            Some(tree) => Ok(tree.span()),
            None => Err(format!("span handle {handle} is out of range")),
        }
    }
}
