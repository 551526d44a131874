//! A proc-macro that runs the derive's bridge on core output written by hand,
//! so that tests reach the record sequences the core never writes (malformed
//! buffers) and the ones it writes only for large outputs (deep nesting,
//! identifiers named again across the nesting limit).
//!
//! `rebuilt!("RECORDS" ; INPUT...)` flattens `INPUT` as the derive flattens
//! its input, rebuilds the records, and expands to a string of the rebuilt
//! tokens (one space between trees, a group as its delimiters around its
//! trees: `a, (b c)` is `"a , (b c)"`), or to `"error: <reason>"` when the
//! bridge refuses the records. `RECORDS` is a list of words, each one record:
//!
//! ```text
//! id:NAME      an identifier at the call site
//! p:C, pj:C    a punct, alone or joint
//! lit:TEXT     a literal
//! ( [ {        a group opens; ) ] } closes the innermost one
//! again:N      the identifier of the N-th identifier record again
//! tree:I       input tree I, with its own span
//! kind:K       a record of unknown kind K (a single byte)
//! cut          an identifier record whose text is cut off
//! WORD*N       the word N times
//! ```

extern crate proc_macro;

#[allow(dead_code)]
#[path = "../../../quarvel_impl/src/input.rs"]
mod input;
#[allow(dead_code)]
#[path = "../../../quarvel_impl/src/output.rs"]
mod output;

use proc_macro::{Delimiter, Literal, Span, TokenStream, TokenTree};

/// See the crate documentation.
///
/// # Panics
///
/// On arguments that are not a string of record words, `;` and input tokens.
#[proc_macro]
pub fn rebuilt(args: TokenStream) -> TokenStream {
    let mut args = args.into_iter();
    let Some(TokenTree::Literal(records)) = args.next() else {
        panic!("expected the records as a string literal");
    };
    let _semicolon = args.next();
    let records = records.to_string();
    let bytes = encode(records.trim_matches('"'));
    let input = match input::flatten(args.collect()) {
        Ok(flat) => flat,
        Err(reason) => return error_text(&reason),
    };
    match output::rebuild(&bytes, &input.trees, Span::call_site()) {
        Ok(stream) => {
            let mut text = String::new();
            print(stream, &mut text);
            TokenTree::Literal(Literal::string(&text)).into()
        }
        Err(reason) => error_text(&reason),
    }
}

fn encode(words: &str) -> Vec<u8> {
    let mut out = Vec::new();
    for word in words.split_whitespace() {
        let (word, times) = match word.rsplit_once('*') {
            Some((word, times)) => (word, times.parse().expect("a repeat count")),
            None => (word, 1),
        };
        for _ in 0..times {
            encode_word(word, &mut out);
        }
    }
    out
}

fn encode_word(word: &str, out: &mut Vec<u8>) {
    let (kind, arg) = word.split_once(':').unwrap_or((word, ""));
    match kind {
        "id" | "lit" => {
            out.push(if kind == "id" { 0 } else { 2 });
            out.extend_from_slice(&0u32.to_le_bytes());
            out.extend_from_slice(&u32::try_from(arg.len()).unwrap().to_le_bytes());
            out.extend_from_slice(arg.as_bytes());
        }
        "p" | "pj" => {
            out.push(1);
            out.extend_from_slice(&0u32.to_le_bytes());
            out.push(arg.as_bytes()[0]);
            out.push(u8::from(kind == "pj"));
        }
        "(" | "[" | "{" => {
            out.push(3);
            out.extend_from_slice(&0u32.to_le_bytes());
            out.push(match kind {
                "(" => 0,
                "{" => 1,
                _ => 2,
            });
        }
        ")" | "]" | "}" => out.push(4),
        "again" => {
            out.push(6);
            out.extend_from_slice(&0u32.to_le_bytes());
            out.extend_from_slice(&arg.parse::<u32>().unwrap().to_le_bytes());
        }
        "tree" => {
            out.push(5);
            out.extend_from_slice(&arg.parse::<u32>().unwrap().to_le_bytes());
            out.extend_from_slice(&u32::MAX.to_le_bytes());
        }
        "kind" => out.push(arg.parse().unwrap()),
        "cut" => {
            out.push(0);
            out.extend_from_slice(&0u32.to_le_bytes());
            out.extend_from_slice(&5u32.to_le_bytes());
            out.push(b'a');
        }
        other => panic!("unknown record word `{other}`"),
    }
}

/// Appends the trees of `stream`, one space between them.
fn print(stream: TokenStream, out: &mut String) {
    for (i, tree) in stream.into_iter().enumerate() {
        if i > 0 {
            out.push(' ');
        }
        match tree {
            TokenTree::Group(group) => {
                let (open, close) = match group.delimiter() {
                    Delimiter::Parenthesis => ("(", ")"),
                    Delimiter::Brace => ("{", "}"),
                    Delimiter::Bracket => ("[", "]"),
                    Delimiter::None => ("<none>", "</none>"),
                };
                out.push_str(open);
                print(group.stream(), out);
                out.push_str(close);
            }
            other => out.push_str(&other.to_string()),
        }
    }
}

fn error_text(reason: &str) -> TokenStream {
    TokenTree::Literal(Literal::string(&format!("error: {reason}"))).into()
}
