#include "span.h"

namespace quarvel {}  // namespace quarvel
