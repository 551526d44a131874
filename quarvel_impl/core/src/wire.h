// The buffers exchanged with the Rust bridge.
//
// Input (Rust to core), little-endian: u32 token count, then per token in
// pre-order a kind byte and
//   0 Ident:   u32 length, text (a raw identifier keeps `r#`)
//   1 Punct:   u8 character, u8 spacing (0 alone, 1 joint)
//   2 Literal: u32 length, text
//   3 Group:   u8 delimiter (0 paren, 1 brace, 2 bracket, 3 none), u32 number of tokens inside
// Input token i gets the span handles Span::of_input(i, part) and origin i.
//
// Output (core to Rust): a sequence of records until the end of the buffer:
//   0 Ident:      u32 span, u32 length, text
//   1 Punct:      u32 span, u8 character, u8 spacing
//   2 Literal:    u32 span, u32 length, text
//   3 GroupOpen:  u32 span, u8 delimiter
//   4 GroupClose
//   5 InputTree:  u32 input index, u32 span (the input tree, cloned; its span
//                 replaced unless the raw value is 0xFFFFFFFF)
//   6 IdentAgain: u32 span, u32 n (the identifier of the n-th Ident record of
//                 this output, counted from 0, with this span)
// A fresh identifier text is sent once per output (the first 256 distinct
// texts; later ones go out whole each time): the bridge builds the
// identifier of each Ident record and clones it for the records that name it
// again, which costs it far less than building another.
// A span is a raw Span handle; bit 31 set asks for the location of the handle
// below it alone, the resolution staying that of the call site (records 0-3
// and 6) or of the cloned input tree (record 5).
#pragma once

#include <cstddef>
#include <cstdint>

#include "containers.h"
#include "syntax/token.h"

namespace quarvel {

enum InputKind : uint8_t { kInIdent = 0, kInPunct = 1, kInLiteral = 2, kInGroup = 3 };
enum OutputKind : uint8_t {
  kOutIdent = 0,
  kOutPunct = 1,
  kOutLiteral = 2,
  kOutGroupOpen = 3,
  kOutGroupClose = 4,
  kOutInputTree = 5,
  kOutIdentAgain = 6,
};

inline constexpr uint32_t kKeepSpan = 0xFFFFFFFF;

// Decodes the buffer into `ts`, an empty stream; false when the buffer is
// malformed (`ts` then holds what was read before the fault). A plain result
// rather than an optional stream, whose code the core would carry for this
// one use.
bool decode_input(const uint8_t* data, size_t len, TokenStream& ts);

// Encodes the output into a buffer from std::malloc, `len` set to the number
// of bytes (the buffer may be larger). `input` is the decoded input, used to
// tell which groups are unchanged copies. Throws std::bad_alloc when memory
// runs out.
uint8_t* encode_output_malloc(const TokenStream& output, const TokenStream& input, size_t& len);

// For tests and tools (wire_tools.cpp, not built into the derive): the same
// output bytes in a vector, and a token stream in the input format.
Vector<uint8_t> encode_output(const TokenStream& output, const TokenStream& input);
Vector<uint8_t> encode_input(const TokenStream& ts);

}  // namespace quarvel
