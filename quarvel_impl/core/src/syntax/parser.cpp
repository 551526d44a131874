#include "syntax/parser.h"

namespace quarvel {}  // namespace quarvel
