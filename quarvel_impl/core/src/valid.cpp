#include "valid.h"

namespace quarvel {

// Placeholder until validation lands.
Status Input::validate() const { return Status::success(); }

}  // namespace quarvel
