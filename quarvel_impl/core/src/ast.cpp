#include "ast.h"

namespace quarvel {}  // namespace quarvel
