#include "fmt.h"

namespace quarvel {}  // namespace quarvel
