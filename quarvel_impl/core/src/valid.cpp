#include "valid.h"

namespace quarvel {}  // namespace quarvel
