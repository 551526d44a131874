#include "syntax/literal.h"

namespace quarvel {}  // namespace quarvel
