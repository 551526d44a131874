// Fuzzes the whole derive the way the command-line tool drives it: the
// bytes are lexed as Rust text and the tokens go through derive_error. The
// answer must be a sound token tree with valid spans, texts the compiler
// accepts, at most one compile_error!, and the same answer every time.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_common.h"
#include "lib.h"
#include "output_check.h"
#include "syntax/lexer.h"
#include "syntax/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarvel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LexResult r = lex(text);
  if (!r.ok) return 0;
  const TokenStream& input = r.source.tokens;
  const TokenStream out = derive_error(input);
  fuzz::require(check::derive_output(input, out, /*valid_texts=*/true), "derive output");
  const TokenStream again = derive_error(input);
  if (to_text(again) != to_text(out)) fuzz::require("a second run gave a different answer", "determinism");
  return 0;
}
