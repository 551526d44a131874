// The C entry through which the cargo-built viewer (a Rust program) calls
// the viewer's core. No exception crosses it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "expand_tool.h"

extern "C" {

// Receives each result of a file in source order; `kind` is 0 for code and 1
// for a diagnostic, `text` is not NUL-terminated.
using QuarvelExpandSink = void (*)(void* context, int kind, uint32_t line, const char* text, size_t len);

// Expands the items of one source file and hands each result to `sink`.
// Returns 0, 1 or 2 as quarvel-expand's exit status, or -1 when the core
// failed (out of memory); the sink may then have seen part of the results.
int quarvel_expand_file(const char* name, size_t name_len, const char* text, size_t text_len, void* context,
                        QuarvelExpandSink sink) noexcept {
  try {
    const quarvel::FileExpansion expansion =
        quarvel::expand_file(std::string_view(name, name_len), std::string_view(text, text_len));
    for (const quarvel::ExpandEvent& event : expansion.events) {
      sink(context, static_cast<int>(event.kind), event.line, event.text.data(), event.text.size());
    }
    return expansion.status;
  } catch (...) {
    return -1;
  }
}

}  // extern "C"
