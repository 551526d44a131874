#include "scan_expr.h"

namespace quarvel {}  // namespace quarvel
