// Turns Rust source files into bridge input buffers, the seeds of the wire
// fuzz target: make_wire_seeds OUT_DIR FILE...
#include <cstdio>
#include <string>
#include <vector>

#include "syntax/lexer.h"
#include "wire.h"

namespace {

bool read_file(const char* path, std::string& text) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return true;
}

bool write_file(const std::string& path, const quarvel::Vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // `fclose` flushes what is still buffered, so its result counts too. It stands before `ok` so
  // that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_wire_seeds OUT_DIR FILE...\n");
    return 2;
  }
  // A file that fails sets this to 1 and the loop goes on, so the other seeds are still written.
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::string text;
    quarvel::LexResult lexed;
    // An unreadable file leaves `lexed` as default-built, and the test below relies on that state
    // being not ok.
    if (read_file(argv[i], text)) lexed = quarvel::lex(text);
    if (!lexed.ok) {
      std::fprintf(stderr, "skipping %s: cannot read or lex it\n", argv[i]);
      status = 1;
      continue;
    }
    std::string name = argv[i];
    // Without a slash, `npos + 1` wraps to 0 and keeps the whole name; `a/b.rs` gives position 1,
    // hence `b.rs` and the seed `b.rs.bin`.
    name = name.substr(name.find_last_of('/') + 1);
    if (!write_file(std::string(argv[1]) + "/" + name + ".bin", quarvel::encode_input(lexed.source.tokens))) {
      std::fprintf(stderr, "cannot write the seed of %s\n", argv[i]);
      status = 1;
    }
  }
  return status;
}
