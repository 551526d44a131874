// The wire encodings that only tests and tools need, kept out of the
// derive's build.
#include <cstdlib>

#include "containers.h"
#include "wire.h"

namespace quarvel {

Vector<uint8_t> encode_output(const TokenStream& output, const TokenStream& input) {
  size_t len = 0;
  uint8_t* buffer = encode_output_malloc(output, input, len);
  Vector<uint8_t> bytes(buffer, buffer + len);
  std::free(buffer);
  return bytes;
}

namespace {

// The record kind of a token, by TokenKind.
constexpr uint8_t kInputKindOf[] = {kInIdent, kInPunct, kInLiteral, kInGroup};

// Bytes per token that an encoded input takes on average, with room to spare.
constexpr size_t kEncodedBytesPerToken = 12;

void put_u32(Vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_text(Vector<uint8_t>& out, StringView text) {
  put_u32(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

Vector<uint8_t> encode_input(const TokenStream& ts) {
  Vector<uint8_t> out;
  out.reserve(4 + ts.size() * kEncodedBytesPerToken);
  put_u32(out, static_cast<uint32_t>(ts.size()));
  for (const Token& t : ts) {
    out.push_back(kInputKindOf[static_cast<size_t>(t.kind)]);
    switch (t.kind) {
      case TokenKind::Ident:
      case TokenKind::Literal: put_text(out, t.text); break;
      case TokenKind::Punct:
        out.push_back(static_cast<uint8_t>(t.punct));
        out.push_back(t.spacing == Spacing::Joint ? 1 : 0);
        break;
      case TokenKind::Group:
        out.push_back(static_cast<uint8_t>(t.delimiter));
        put_u32(out, t.group_len);
        break;
    }
  }
  return out;
}

}  // namespace quarvel
