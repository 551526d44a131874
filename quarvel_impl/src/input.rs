//! Flattening the compiler's token stream into the core's input buffer.
//!
//! Buffer layout (little-endian): u32 token count, then per token in
//! pre-order a kind byte and
//!   0 Ident:   u32 length, text (a raw identifier keeps `r#`)
//!   1 Punct:   u8 character, u8 spacing (0 alone, 1 joint)
//!   2 Literal: u32 length, text
//!   3 Group:   u8 delimiter (0 paren, 1 brace, 2 bracket, 3 none),
//!              u32 number of tokens inside

use std::fmt::{self, Display, Write as _};

use proc_macro::{token_stream, Delimiter, Spacing, Span, TokenStream, TokenTree};

pub(crate) struct Flattened {
    pub(crate) bytes: Vec<u8>,
    /// Every token tree of the input, indexed like the buffer's tokens, so
    /// that output records can reuse them.
    pub(crate) trees: Vec<TokenTree>,
    /// The spans that output span handles name: the call site at 0, then
    /// three per input token (a group's whole, opening and closing span; a
    /// leaf's own span three times), so that a handle is a plain index.
    pub(crate) spans: Vec<Span>,
}

/// A group being walked: its contents and where its length is patched in.
struct OpenGroup {
    contents: token_stream::IntoIter,
    tree_index: usize,
    length_at: usize,
}

pub(crate) fn flatten(input: TokenStream, call_site: Span) -> Result<Flattened, String> {
    let mut bytes = Vec::with_capacity(1024);
    let mut trees = Vec::with_capacity(128);
    let mut spans = Vec::with_capacity(385);
    spans.push(call_site);
    bytes.extend_from_slice(&[0; 4]);
    let mut top = input.into_iter();
    // Walked with an explicit stack: nesting depth is the user's to choose.
    let mut stack: Vec<OpenGroup> = Vec::new();
    loop {
        let next = match stack.last_mut() {
            Some(group) => group.contents.next(),
            None => top.next(),
        };
        let Some(tree) = next else {
            match stack.pop() {
                Some(group) => {
                    let inner = trees.len() - group.tree_index - 1;
                    patch_u32(&mut bytes, group.length_at, count_u32(inner)?);
                    continue;
                }
                None => break,
            }
        };
        if let TokenTree::Group(group) = &tree {
            spans.extend([group.span(), group.span_open(), group.span_close()]);
            bytes.push(3);
            bytes.push(delimiter_code(group.delimiter()));
            let length_at = bytes.len();
            bytes.extend_from_slice(&[0; 4]);
            stack.push(OpenGroup {
                contents: group.stream().into_iter(),
                tree_index: trees.len(),
                length_at,
            });
        } else {
            let span = tree.span();
            spans.extend([span, span, span]);
            write_leaf(&mut bytes, &tree);
        }
        trees.push(tree);
    }
    patch_u32(&mut bytes, 0, count_u32(trees.len())?);
    Ok(Flattened {
        bytes,
        trees,
        spans,
    })
}

fn write_leaf(bytes: &mut Vec<u8>, tree: &TokenTree) {
    match tree {
        TokenTree::Ident(ident) => {
            bytes.push(0);
            write_text(bytes, ident);
        }
        TokenTree::Punct(punct) => {
            bytes.push(1);
            // Punctuation characters are ASCII; anything else is refused by the core.
            bytes.push(u8::try_from(u32::from(punct.as_char())).unwrap_or(0));
            bytes.push(u8::from(punct.spacing() == Spacing::Joint));
        }
        TokenTree::Literal(literal) => {
            bytes.push(2);
            write_text(bytes, literal);
        }
        TokenTree::Group(_) => unreachable!("groups are written by flatten"),
    }
}

/// The buffer as a `fmt::Write` target, so that a token's text is formatted
/// straight into it. (`io::Write` for `Vec<u8>` would do the same but brings
/// `io::Error` and its handling into this crate's compile.)
struct Sink<'a>(&'a mut Vec<u8>);

impl fmt::Write for Sink<'_> {
    fn write_str(&mut self, text: &str) -> fmt::Result {
        self.0.extend_from_slice(text.as_bytes());
        Ok(())
    }
}

/// Writes a token's text after a u32 length, formatting it straight into the
/// buffer (no temporary string per token).
fn write_text(bytes: &mut Vec<u8>, token: &dyn Display) {
    let length_at = bytes.len();
    bytes.extend_from_slice(&[0; 4]);
    // Writing into a Vec<u8> cannot fail.
    let _ = write!(Sink(bytes), "{token}");
    // A token's text is far below 4 GiB; saturating keeps the buffer honest
    // (the core then rejects it) instead of wrapping.
    let len = u32::try_from(bytes.len() - length_at - 4).unwrap_or(u32::MAX);
    patch_u32(bytes, length_at, len);
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

fn count_u32(n: usize) -> Result<u32, String> {
    u32::try_from(n).map_err(|_| "the input has too many tokens".to_owned())
}

fn patch_u32(bytes: &mut [u8], at: usize, value: u32) {
    bytes[at..at + 4].copy_from_slice(&value.to_le_bytes());
}
