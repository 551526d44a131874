#include "expand.h"

namespace quarvel {}  // namespace quarvel
