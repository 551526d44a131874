#include "prop.h"

namespace quarvel {}  // namespace quarvel
