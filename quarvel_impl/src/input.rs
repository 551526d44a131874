//! Flattening the compiler's token stream into the core's input buffer.
//!
//! Buffer layout (little-endian): u32 token count, then per token in
//! pre-order a kind byte and
//!   0 Ident:   u32 length, text (a raw identifier keeps `r#`)
//!   1 Punct:   u8 character, u8 spacing (0 alone, 1 joint)
//!   2 Literal: u32 length, text
//!   3 Group:   u8 delimiter (0 paren, 1 brace, 2 bracket, 3 none),
//!              u32 number of tokens inside
//!
//! Like `output`, this runs unoptimised: the buffer is written by index
//! into bytes that are already there (grown ahead of each token), which takes
//! no call per byte, and token texts are formatted straight into it.

use std::fmt::Write as _;

use proc_macro::{token_stream, Delimiter, Spacing, TokenStream, TokenTree};

pub(crate) struct Flattened {
    pub(crate) bytes: Vec<u8>,
    /// Every token tree of the input, indexed like the buffer's tokens, so
    /// that output records can reuse them and name their spans.
    pub(crate) trees: Vec<TokenTree>,
}

/// An enclosing group of the one being walked: the rest of its contents and
/// where the length of the inner group is patched in.
struct Parent {
    contents: token_stream::IntoIter,
    tree_index: usize,
    length_at: usize,
}

/// The most bytes a token takes besides its text (a group: kind, delimiter,
/// u32 length).
const MAX_FIXED: usize = 6;

/// Stores `$value` as a little-endian u32 in the four bytes of `$bytes` from
/// `$at` (see `le_u32!` in `output` for why a macro).
macro_rules! write_u32 {
    ($bytes:expr, $at:expr, $value:expr) => {
        let (at, value): (usize, u32) = ($at, $value);
        $bytes[at] = value as u8;
        $bytes[at + 1] = (value >> 8) as u8;
        $bytes[at + 2] = (value >> 16) as u8;
        $bytes[at + 3] = (value >> 24) as u8;
    };
}

/// The core's input buffer while it is written: `bytes` is zeroed ahead of
/// the writes, which store by index, and the first `len` of them are written.
/// A boxed slice rather than a `Vec`: indexing it takes no call.
struct Buffer {
    bytes: Box<[u8]>,
    len: usize,
    /// Set when a text was too long for its u32 length; `flatten` then fails.
    text_too_long: bool,
}

impl Buffer {
    /// Makes room for `n` more bytes.
    fn reserve(&mut self, n: usize) {
        if self.bytes.len() - self.len < n {
            grow(&mut self.bytes, self.len + n);
        }
    }

    /// Ends an identifier or literal whose header (kind, u32 length) is at
    /// `at`: stores the length of the text written after it.
    #[allow(clippy::cast_possible_truncation)] // bytes of a u32 in write_u32!
    fn end_text(&mut self, at: usize) {
        let n = self.len - at - 5;
        // A token's text is far below 4 GiB; a longer one fails the whole
        // flattening (a flag checked once, not a `Result` per token).
        if n > u32::MAX as usize {
            self.text_too_long = true;
        }
        write_u32!(self.bytes, at + 1, n as u32);
    }
}

/// A token's `Display` writes its text here, in one piece or a few.
impl std::fmt::Write for Buffer {
    fn write_str(&mut self, piece: &str) -> std::fmt::Result {
        let piece = piece.as_bytes();
        let n = piece.len();
        self.reserve(n);
        self.bytes[self.len..self.len + n].copy_from_slice(piece);
        self.len += n;
        Ok(())
    }
}

#[allow(clippy::cast_possible_truncation)] // bytes of a u32 in write_u32!, an ASCII char
pub(crate) fn flatten(input: TokenStream) -> Result<Flattened, String> {
    // The count comes first.
    let mut out = Buffer {
        bytes: vec![0; 1024].into_boxed_slice(),
        len: 4,
        text_too_long: false,
    };
    let mut trees = Vec::with_capacity(128);
    // Walked with an explicit stack: nesting depth is the user's to choose.
    let mut contents = input.into_iter();
    let mut parents: Vec<Parent> = Vec::new();
    loop {
        let Some(tree) = contents.next() else {
            let Some(parent) = parents.pop() else { break };
            let inner = count_u32(trees.len() - parent.tree_index - 1)?;
            write_u32!(out.bytes, parent.length_at, inner);
            contents = parent.contents;
            continue;
        };
        out.reserve(MAX_FIXED);
        let at = out.len;
        match &tree {
            TokenTree::Group(group) => {
                out.bytes[at] = 3;
                out.bytes[at + 1] = delimiter_code(group.delimiter());
                // The length is patched in when the group's walk ends.
                let outer = std::mem::replace(&mut contents, group.stream().into_iter());
                parents.push(Parent {
                    contents: outer,
                    tree_index: trees.len(),
                    length_at: at + 2,
                });
                out.len += 6;
            }
            TokenTree::Punct(punct) => {
                out.bytes[at] = 1;
                // Punctuation characters are ASCII; anything else is refused by the core.
                let ch = punct.as_char() as u32;
                out.bytes[at + 1] = if ch < 0x80 { ch as u8 } else { 0 };
                out.bytes[at + 2] = u8::from(matches!(punct.spacing(), Spacing::Joint));
                out.len += 3;
            }
            // Kind, u32 length, text; writing into the buffer cannot fail.
            TokenTree::Ident(ident) => {
                out.bytes[at] = 0;
                out.len += 5;
                let _ = write!(out, "{ident}");
                out.end_text(at);
            }
            TokenTree::Literal(literal) => {
                out.bytes[at] = 2;
                out.len += 5;
                let _ = write!(out, "{literal}");
                out.end_text(at);
            }
        }
        trees.push(tree);
    }
    if out.text_too_long {
        return Err("a token's text in the input is over 4 GiB".to_owned());
    }
    let count = count_u32(trees.len())?;
    write_u32!(out.bytes, 0, count);
    let mut bytes = out.bytes.into_vec();
    bytes.truncate(out.len);
    Ok(Flattened { bytes, trees })
}

/// Makes the buffer at least `needed` bytes long, doubling it at least. A new
/// zeroed buffer and one copy: `Vec::resize` writes byte by byte at opt-level 0.
fn grow(bytes: &mut Box<[u8]>, needed: usize) {
    let old = bytes.len();
    let mut bigger = vec![0; if needed > 2 * old { needed } else { 2 * old }].into_boxed_slice();
    bigger[..old].copy_from_slice(bytes);
    *bytes = bigger;
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

#[allow(clippy::cast_possible_truncation)] // checked against u32::MAX first
fn count_u32(n: usize) -> Result<u32, String> {
    if n > u32::MAX as usize {
        Err("the input has too many tokens".to_owned())
    } else {
        Ok(n as u32)
    }
}
