#include "syntax/lexer.h"

namespace quarvel {}  // namespace quarvel
