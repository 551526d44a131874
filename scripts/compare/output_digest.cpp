// Prints a digest of the derive's answer for every input it is given, so
// that the answers of two builds of the core can be compared line by line
// (scripts/compare_output.sh). Reads file paths, one per line, on standard
// input. For each file it prints one line per derive call:
//
//   <path> <call> <status> <answer bytes> <FNV-1a 64 of the answer bytes>
//
// The calls: `wire`, the file's bytes as an input buffer (the wire fuzzer's
// inputs; most other files are rejected as malformed, which is an answer
// too); `file`, all tokens of the file lexed as Rust (the derive fuzzer's
// way); and `decl@<token index>`, every struct, enum and union item found
// at any depth, with its attributes and visibility. The derive is called
// through its C entry.
//
// The answer is the output buffer with one rewrite, so that the digest
// covers the tokens the bridge builds rather than one way of encoding them:
// a record that clones an input leaf (an ident, punct or literal) and keeps
// its span or gives it a whole other span becomes the fresh record of the
// same token (the input's text, character and spacing, with that span), which
// the bridge turns into the same token, and a record that names an earlier
// identifier again becomes the fresh record of that identifier with its own
// span. Clones of groups and clones that take only another location stay as
// they are, spans and input-tree references included.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "lib.h"
#include "syntax/lexer.h"
#include "wire.h"

namespace {

using quarvel::Delimiter;
using quarvel::TokenRange;
using quarvel::TokenStream;

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ULL;
  for (const uint8_t byte : bytes) h = (h ^ byte) * 1099511628211ULL;
  return h;
}

// The IdentAgain record, written as a number: an older core, compared against,
// does not name it.
constexpr uint8_t kIdentAgain = 6;

uint32_t read_u32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The fresh record of the same token as an InputTree record that clones the
// input leaf `in` with span argument `span`; false when the clone has no
// fresh equivalent (a group, or a location-only respan, which keeps the
// input's own resolution).
bool put_fresh_equivalent(const quarvel::Token& in, uint32_t index, uint32_t span, std::vector<uint8_t>& out) {
  if (in.is_group()) return false;
  if (span == quarvel::kKeepSpan) {
    span = quarvel::Span::of_input(index).raw();
  } else if (quarvel::Span::from_raw(span).is_location_only()) {
    return false;
  }
  switch (in.kind) {
    case quarvel::TokenKind::Ident:
    case quarvel::TokenKind::Literal:
      out.push_back(in.kind == quarvel::TokenKind::Ident ? quarvel::kOutIdent : quarvel::kOutLiteral);
      put_u32(out, span);
      put_u32(out, static_cast<uint32_t>(in.text.size()));
      out.insert(out.end(), in.text.view().data(), in.text.view().data() + in.text.size());
      return true;
    case quarvel::TokenKind::Punct:
      out.push_back(quarvel::kOutPunct);
      put_u32(out, span);
      out.push_back(static_cast<uint8_t>(in.punct));
      out.push_back(static_cast<uint8_t>(in.spacing));
      return true;
    case quarvel::TokenKind::Group: break;
  }
  return false;
}

// The output records with clones of input leaves written as fresh records
// (see the file comment). A buffer that does not read as records is kept as
// it is.
std::vector<uint8_t> token_answer(const uint8_t* input, size_t input_len, const uint8_t* output, size_t output_len) {
  std::vector<uint8_t> out(output, output + output_len);
  TokenStream in;
  if (!quarvel::decode_input(input, input_len, in)) return out;
  std::vector<uint8_t> answer;
  std::vector<std::pair<size_t, uint32_t>> idents;  // where each Ident record's text is, and its length
  size_t pos = 0;
  while (pos < output_len) {
    const uint8_t kind = output[pos];
    size_t size = 0;  // the record's length
    if (kind == quarvel::kOutIdent || kind == quarvel::kOutLiteral) {
      if (output_len - pos < 9) return out;
      const uint32_t text = read_u32(output + pos + 5);
      if (output_len - pos - 9 < text) return out;
      size = 9 + static_cast<size_t>(text);
    } else if (kind == quarvel::kOutPunct) {
      size = 7;
    } else if (kind == quarvel::kOutGroupOpen) {
      size = 6;
    } else if (kind == quarvel::kOutGroupClose) {
      size = 1;
    } else if (kind == quarvel::kOutInputTree || kind == kIdentAgain) {
      size = 9;
    } else {
      return out;
    }
    if (output_len - pos < size) return out;
    if (kind == quarvel::kOutInputTree) {
      const uint32_t index = read_u32(output + pos + 1);
      const uint32_t span = read_u32(output + pos + 5);
      if (index < in.size() && put_fresh_equivalent(in[index], index, span, answer)) {
        pos += size;
        continue;
      }
    }
    if (kind == kIdentAgain) {
      const uint32_t n = read_u32(output + pos + 5);
      if (n >= idents.size()) return out;
      answer.push_back(quarvel::kOutIdent);
      answer.insert(answer.end(), output + pos + 1, output + pos + 5);  // the span
      put_u32(answer, idents[n].second);
      answer.insert(answer.end(), output + idents[n].first, output + idents[n].first + idents[n].second);
      pos += size;
      continue;
    }
    if (kind == quarvel::kOutIdent) idents.emplace_back(pos + 9, read_u32(output + pos + 5));
    answer.insert(answer.end(), output + pos, output + pos + size);
    pos += size;
  }
  return answer;
}

void print_answer(const std::string& path, const std::string& call, const uint8_t* input, size_t input_len) {
  uint8_t* output = nullptr;
  size_t output_len = 0;
  const int32_t status = quarvel_derive_error(input, input_len, &output, &output_len);
  const std::vector<uint8_t> answer = status == 0 ? token_answer(input, input_len, output, output_len)
                                                  : std::vector<uint8_t>(output, output + output_len);
  std::printf("%s %s %d %zu %016llx\n", path.c_str(), call.c_str(), status, answer.size(),
              static_cast<unsigned long long>(fnv1a(answer)));
  quarvel_free(output);
}

void print_tokens_answer(const std::string& path, const std::string& call, const TokenStream& tokens) {
  const auto input = quarvel::encode_input(tokens);
  print_answer(path, call, input.data(), input.size());
}

bool is_decl_keyword(const TokenStream& ts, uint32_t i, uint32_t end) {
  if (ts[i].is_ident("struct") || ts[i].is_ident("enum")) return true;
  return ts[i].is_ident("union") && i + 1 < end && ts[i + 1].is_ident();
}

// The end of an item starting at `i`: after its first brace group, or its
// `;`, outside angle brackets.
uint32_t decl_end(const TokenStream& ts, uint32_t i, uint32_t end) {
  int angles = 0;
  for (; i < end; i = quarvel::next_tree(ts, i)) {
    if (ts[i].is_punct('<')) ++angles;
    if (ts[i].is_punct('>') && angles > 0 && !(ts[i - 1].is_punct('-') && ts[i - 1].is_joint())) --angles;
    if (angles == 0 && (ts[i].is_punct(';') || ts[i].is_group(Delimiter::Brace))) return quarvel::next_tree(ts, i);
  }
  return end;
}

// Every struct, enum and union item at any depth, with the attributes and
// `pub ...` in front of it.
void collect_decls(const TokenStream& ts, TokenRange range, std::vector<TokenRange>& out) {
  uint32_t start = range.begin;
  for (uint32_t i = range.begin; i < range.end;) {
    const bool attribute = ts[i].is_punct('#') && i + 1 < range.end && ts[i + 1].is_group(Delimiter::Bracket);
    if (attribute || ts[i].is_ident("pub") || ts[i].is_group(Delimiter::Parenthesis)) {
      i = quarvel::next_tree(ts, attribute ? i + 1 : i);
      continue;
    }
    if (is_decl_keyword(ts, i, range.end)) {
      const uint32_t after = decl_end(ts, i, range.end);
      out.push_back({start, after});
      i = start = after;
      continue;
    }
    if (ts[i].is_group()) collect_decls(ts, quarvel::group_contents(ts, i), out);
    i = start = quarvel::next_tree(ts, i);
  }
}

void digest_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  print_answer(path, "wire", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const quarvel::LexResult lexed = quarvel::lex(bytes);
  if (!lexed.ok) return;
  const TokenStream& tokens = lexed.source.tokens;
  print_tokens_answer(path, "file", tokens);
  std::vector<TokenRange> decls;
  collect_decls(tokens, tokens.whole(), decls);
  for (const TokenRange& decl : decls) {
    TokenStream one;
    one.append(tokens, decl);
    print_tokens_answer(path, "decl@" + std::to_string(decl.begin), one);
  }
}

}  // namespace

int main() {
  std::string path;
  while (std::getline(std::cin, path)) {
    if (!path.empty()) digest_file(path);
  }
  return 0;
}
