#include "syntax/lexer.h"

namespace quarvel {

// Placeholder until the lexer lands.
LexResult lex(std::string_view) { return LexResult{}; }

}  // namespace quarvel
