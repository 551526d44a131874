#include "expand.h"

namespace quarvel {

// Placeholder until enum expansion lands.
TokenStream impl_enum(Enum) { return TokenStream(); }

}  // namespace quarvel
