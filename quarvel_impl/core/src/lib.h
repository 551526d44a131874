// The derive's entry: tokens in, tokens out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/token.h"

namespace quarvel {

// Parses the declaration and returns the derive's output: the parse error
// alone, or what `derive` makes of it.
TokenStream derive_error(const TokenStream& input);

}  // namespace quarvel

extern "C" {
// Status codes of quarvel_derive_error.
enum : int32_t {
  QUARVEL_OK = 0,
  QUARVEL_BAD_INPUT = 1,  // the input buffer did not decode
  QUARVEL_INTERNAL = 2,   // an internal failure (allocation, inconsistency)
};

// Decodes the input buffer, runs the derive and encodes the output into a
// buffer that the caller releases with quarvel_free. Never throws.
int32_t quarvel_derive_error(const uint8_t* input, size_t input_len, uint8_t** output, size_t* output_len);
void quarvel_free(uint8_t* buffer);
}
