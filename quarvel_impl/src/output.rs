//! Rebuilding the compiler's token stream from the core's output records.
//!
//! Records, until the end of the buffer (little-endian):
//!   0 Ident:      u32 span, u32 length, text (`r#` marks a raw identifier)
//!   1 Punct:      u32 span, u8 character, u8 spacing
//!   2 Literal:    u32 span, u32 length, text
//!   3 GroupOpen:  u32 span, u8 delimiter
//!   4 GroupClose
//!   5 InputTree:  u32 input index, u32 span (0xFFFFFFFF keeps the tree's own)
//! A span is a handle: 0 is the call site, otherwise input index * 3 + 1 +
//! part, where part 0, 1, 2 is a group's whole, opening or closing span.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

const KEEP_SPAN: u32 = 0xFFFF_FFFF;

enum Record<'a> {
    Ident { span: u32, text: &'a str },
    Punct { span: u32, ch: char, spacing: Spacing },
    Literal { span: u32, text: &'a str },
    GroupOpen { span: u32, delimiter: Delimiter },
    GroupClose,
    InputTree { index: usize, span: u32 },
}

/// A fresh group being filled.
struct Building {
    delimiter: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
}

pub(crate) fn rebuild(bytes: &[u8], input: Vec<TokenTree>, call_site: Span) -> Result<TokenStream, String> {
    let records = read_records(bytes, input.len())?;
    // An input tree referenced only once is moved out instead of cloned:
    // cloning a group costs a call into the compiler.
    let mut uses = vec![0u32; input.len()];
    for record in &records {
        if let Record::InputTree { index, .. } = record {
            uses[*index] += 1;
        }
    }
    let input_spans = input_spans(&input);
    let spans = SpanTable { input: &input_spans, call_site };
    let mut input: Vec<Option<TokenTree>> = input.into_iter().map(Some).collect();

    let mut root: Vec<TokenTree> = Vec::with_capacity(records.len());
    let mut stack: Vec<Building> = Vec::new();
    for record in records {
        let tree = match record {
            Record::GroupOpen { span, delimiter } => {
                stack.push(Building { delimiter, span: spans.get(span), trees: Vec::new() });
                continue;
            }
            Record::GroupClose => {
                let building = stack.pop().ok_or("unbalanced group close in the output")?;
                let mut group = Group::new(building.delimiter, building.trees.into_iter().collect());
                group.set_span(building.span);
                TokenTree::Group(group)
            }
            Record::Ident { span, text } => TokenTree::Ident(make_ident(text, spans.get(span))?),
            Record::Punct { span, ch, spacing } => {
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(spans.get(span));
                TokenTree::Punct(punct)
            }
            Record::Literal { span, text } => {
                let mut literal: Literal =
                    text.parse().map_err(|_| format!("the literal `{text}` does not parse"))?;
                literal.set_span(spans.get(span));
                TokenTree::Literal(literal)
            }
            Record::InputTree { index, span } => {
                uses[index] -= 1;
                let mut tree = if uses[index] == 0 {
                    input[index].take()
                } else {
                    input[index].clone()
                }
                .ok_or("an input tree was used up")?;
                if span != KEEP_SPAN {
                    tree.set_span(spans.get(span));
                }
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

/// The whole, opening and closing spans of every input tree, taken up front
/// because trees are moved out while the output is built.
fn input_spans(input: &[TokenTree]) -> Vec<[Span; 3]> {
    input
        .iter()
        .map(|tree| match tree {
            TokenTree::Group(g) => [g.span(), g.span_open(), g.span_close()],
            tree => {
                let span = tree.span();
                [span, span, span]
            }
        })
        .collect()
}

struct SpanTable<'a> {
    input: &'a [[Span; 3]],
    call_site: Span,
}

impl SpanTable<'_> {
    /// Handles were checked against the input when the records were read.
    fn get(&self, handle: u32) -> Span {
        if handle == 0 {
            return self.call_site;
        }
        let index = ((handle - 1) / 3) as usize;
        let part = ((handle - 1) % 3) as usize;
        self.input[index][part]
    }
}

fn make_ident(text: &str, span: Span) -> Result<Ident, String> {
    match text.strip_prefix("r#") {
        Some(raw) if !raw.is_empty() => Ok(Ident::new_raw(raw, span)),
        _ if !text.is_empty() => Ok(Ident::new(text, span)),
        _ => Err("an empty identifier in the output".to_owned()),
    }
}

fn read_records(bytes: &[u8], input_len: usize) -> Result<Vec<Record<'_>>, String> {
    let mut reader = Reader { bytes, pos: 0, input_len };
    let mut records = Vec::with_capacity(bytes.len() / 6);
    while !reader.at_end() {
        records.push(reader.record()?);
    }
    Ok(records)
}

struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
    input_len: usize,
}

const TRUNCATED: &str = "the output buffer is truncated";

impl<'a> Reader<'a> {
    fn at_end(&self) -> bool {
        self.pos >= self.bytes.len()
    }

    fn take(&mut self, n: usize) -> Result<&'a [u8], String> {
        let end = self.pos.checked_add(n).filter(|&end| end <= self.bytes.len()).ok_or(TRUNCATED)?;
        let slice = &self.bytes[self.pos..end];
        self.pos = end;
        Ok(slice)
    }

    fn u8(&mut self) -> Result<u8, String> {
        Ok(self.take(1)?[0])
    }

    fn u32(&mut self) -> Result<u32, String> {
        let b = self.take(4)?;
        Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
    }

    fn text(&mut self) -> Result<&'a str, String> {
        let len = self.u32()? as usize;
        std::str::from_utf8(self.take(len)?).map_err(|_| "a token text in the output is not UTF-8".to_owned())
    }

    fn span(&mut self) -> Result<u32, String> {
        let handle = self.u32()?;
        self.check_span(handle)
    }

    fn check_span(&self, handle: u32) -> Result<u32, String> {
        if handle != 0 && ((handle - 1) / 3) as usize >= self.input_len {
            return Err(format!("span handle {handle} is out of range"));
        }
        Ok(handle)
    }

    fn record(&mut self) -> Result<Record<'a>, String> {
        Ok(match self.u8()? {
            0 => Record::Ident { span: self.span()?, text: self.text()? },
            1 => {
                let span = self.span()?;
                let ch = self.u8()?;
                let spacing = match self.u8()? {
                    0 => Spacing::Alone,
                    1 => Spacing::Joint,
                    other => return Err(format!("bad punct spacing {other}")),
                };
                if !b"=<>!~+-*/%^&|@.,;:#$?'".contains(&ch) {
                    return Err(format!("bad punct character {ch}"));
                }
                Record::Punct { span, ch: char::from(ch), spacing }
            }
            2 => Record::Literal { span: self.span()?, text: self.text()? },
            3 => {
                let span = self.span()?;
                let delimiter = match self.u8()? {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    other => return Err(format!("bad delimiter {other}")),
                };
                Record::GroupOpen { span, delimiter }
            }
            4 => Record::GroupClose,
            5 => {
                let index = self.u32()? as usize;
                if index >= self.input_len {
                    return Err(format!("input tree {index} is out of range"));
                }
                let handle = self.u32()?;
                let span = if handle == KEEP_SPAN {
                    handle
                } else {
                    self.check_span(handle)?
                };
                Record::InputTree { index, span }
            }
            other => return Err(format!("bad output record kind {other}")),
        })
    }
}
