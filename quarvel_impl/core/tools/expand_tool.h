// The expansion viewer's core: what the derive makes of the items of one
// Rust source file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// One result, in source order: an item's generated code, or one diagnostic
// (`name:line:col: error: message`, the source line and a caret underline).
struct ExpandEvent {
  enum class Kind : uint8_t { Code = 0, Diagnostic = 1 };
  Kind kind = Kind::Code;
  uint32_t line = 0;  // 1-based: the item's first line, or the diagnostic's
  std::string text;   // ends with a line break
};

struct FileExpansion {
  int status = 0;  // 0 all expanded, 1 a diagnostic, 2 the text does not lex
  std::vector<ExpandEvent> events;
};

// Runs the derive on every item of `text` whose derive list names `Error`,
// `quarvel::Error` or `::quarvel::Error`. `name` is the file name shown in
// diagnostics.
FileExpansion expand_file(std::string_view name, std::string_view text);

}  // namespace quarvel
