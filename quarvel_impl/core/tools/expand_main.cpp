// quarvel-expand: shows what the derive makes of the declarations in a file.
//
//   quarvel-expand [FILE | -]
//
// Lexes the Rust file (standard input for `-` or no argument), runs the
// derive on every item carrying `#[derive(..., Error, ...)]` and prints the
// generated code. When the derive answers with compile errors, they are
// printed as `file:line:col: error: message` with the source line and a
// caret underline instead. Exit status: 0 clean, 1 when any diagnostic was
// printed, 2 for unreadable input or lex errors.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "expand_tool.h"

namespace quarvel {
namespace {

std::optional<std::string> read_all(std::FILE* f) {
  std::string text;
  char buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  if (std::ferror(f)) return std::nullopt;
  return text;
}

std::optional<std::string> read_input(const char* path) {
  if (path == nullptr || std::string_view(path) == "-") return read_all(stdin);
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return std::nullopt;
  std::optional<std::string> text = read_all(f);
  std::fclose(f);
  return text;
}

// Code on standard output, items separated by one blank line; diagnostics on
// standard error, in source order with the code.
void print(const FileExpansion& expansion) {
  bool printed_code = false;
  for (const ExpandEvent& event : expansion.events) {
    if (event.kind == ExpandEvent::Kind::Code) {
      if (printed_code) std::fputc('\n', stdout);
      printed_code = true;
      std::fwrite(event.text.data(), 1, event.text.size(), stdout);
    } else {
      std::fflush(stdout);  // keep the order of code and diagnostics on a terminal
      std::fwrite(event.text.data(), 1, event.text.size(), stderr);
    }
  }
}

int run(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: quarvel-expand [FILE | -]\n");
    return 2;
  }
  const char* path = argc == 2 ? argv[1] : nullptr;
  std::optional<std::string> text = read_input(path);
  if (!text) {
    std::fprintf(stderr, "quarvel-expand: cannot read %s\n", path ? path : "standard input");
    return 2;
  }
  const bool from_stdin = path == nullptr || std::string_view(path) == "-";
  const FileExpansion expansion = expand_file(from_stdin ? "<stdin>" : path, *text);
  print(expansion);
  return expansion.status;
}

}  // namespace
}  // namespace quarvel

int main(int argc, char** argv) {
  try {
    return quarvel::run(argc, argv);
  } catch (...) {
    std::fprintf(stderr, "quarvel-expand: internal failure\n");
    return 2;
  }
}
