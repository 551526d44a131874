#include "lib.h"

namespace quarvel {}  // namespace quarvel
