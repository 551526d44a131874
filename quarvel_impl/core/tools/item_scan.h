// Finding where an item ends in lexed source, for the tools that pick
// derive inputs out of whole files.
#pragma once

#include <cstdint>

#include "syntax/token.h"

namespace quarvel {

// End of the item whose tokens start at `i`: after its first brace group or
// `;` outside angle brackets (a brace inside `<...>` is a const argument).
inline uint32_t item_end(const TokenStream& ts, uint32_t i, uint32_t end) {
  int angle_depth = 0;
  for (; i < end; i = next_tree(ts, i)) {
    const Token& t = ts[i];
    if (t.is_punct('<')) {
      ++angle_depth;
    } else if (t.is_punct('>') && !(i > 0 && ts[i - 1].is_punct('-') && ts[i - 1].is_joint())) {
      if (angle_depth > 0) --angle_depth;
    } else if (angle_depth == 0 && (t.is_punct(';') || t.is_group(Delimiter::Brace))) {
      return next_tree(ts, i);
    }
  }
  return end;
}

}  // namespace quarvel
