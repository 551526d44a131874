#include "attr.h"

namespace quarvel {}  // namespace quarvel
