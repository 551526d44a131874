#include "generics.h"

namespace quarvel {}  // namespace quarvel
