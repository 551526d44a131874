#include "expand.h"

namespace quarvel {

// Placeholder until struct expansion lands.
TokenStream impl_struct(Struct) { return TokenStream(); }

}  // namespace quarvel
