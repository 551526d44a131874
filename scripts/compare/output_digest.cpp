// Prints a digest of the derive's answer for every input it is given, so
// that the answers of two builds of the core can be compared line by line
// (scripts/compare_output.sh). Reads file paths, one per line, on standard
// input. For each file it prints one line per derive call:
//
//   <path> <call> <status> <output bytes> <FNV-1a 64 of the output bytes>
//
// The calls: `wire`, the file's bytes as an input buffer (the wire fuzzer's
// inputs; most other files are rejected as malformed, which is an answer
// too); `file`, all tokens of the file lexed as Rust (the derive fuzzer's
// way); and `decl@<token index>`, every struct, enum and union item found
// at any depth, with its attributes and visibility. The derive is called
// through its C entry, so the digest covers exactly the bytes the bridge
// reads, spans and input-tree references included.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "lib.h"
#include "syntax/lexer.h"
#include "wire.h"

namespace {

using quarvel::Delimiter;
using quarvel::TokenRange;
using quarvel::TokenStream;

uint64_t fnv1a(const uint8_t* data, size_t len) {
  uint64_t h = 1469598103934665603ULL;
  for (size_t i = 0; i < len; ++i) h = (h ^ data[i]) * 1099511628211ULL;
  return h;
}

void print_answer(const std::string& path, const std::string& call, const uint8_t* input, size_t input_len) {
  uint8_t* output = nullptr;
  size_t output_len = 0;
  const int32_t status = quarvel_derive_error(input, input_len, &output, &output_len);
  std::printf("%s %s %d %zu %016llx\n", path.c_str(), call.c_str(), status, output_len,
              static_cast<unsigned long long>(fnv1a(output, output_len)));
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
