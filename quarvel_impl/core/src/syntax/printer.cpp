#include "syntax/printer.h"

namespace quarvel {}  // namespace quarvel
