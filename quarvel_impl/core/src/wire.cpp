#include "wire.h"

namespace quarvel {}  // namespace quarvel
