/*
 * Carries the derive from bytes to bytes: the C entry decodes a buffer into tokens, `derive_error`
 * parses and expands them, and the encoded result goes out in a buffer that `quarvel_free`
 * releases.
 */
#include "lib.h"

#include <cstdlib>

#include "compile_error.h"
#include "expand.h"
#include "syntax/parser.h"
#include "wire.h"

namespace quarvel {

TokenStream derive_error(const TokenStream& input) {
  Result<ParsedDecl> parsed = parse_derive_input(input);
  if (!parsed) {
    TokenStream out;
    render_compile_error(parsed.error(), out);
    return out;
  }
  return derive(*parsed);
}

}  // namespace quarvel

extern "C" int32_t quarvel_derive_error(const uint8_t* input, size_t input_len, uint8_t** output, size_t* output_len) {
  if (!output || !output_len) return QUARVEL_INTERNAL;
  *output = nullptr;
  *output_len = 0;
  // No exception may cross the C boundary, so anything thrown below becomes a status code.
  try {
    quarvel::TokenStream tokens;
    if (!quarvel::decode_input(input, input_len, tokens)) return QUARVEL_BAD_INPUT;
    const quarvel::TokenStream result = quarvel::derive_error(tokens);
    *output = quarvel::encode_output_malloc(result, tokens, *output_len);
    return QUARVEL_OK;
  } catch (...) {
    return QUARVEL_INTERNAL;
  }
}

extern "C" void quarvel_free(uint8_t* buffer) { std::free(buffer); }
