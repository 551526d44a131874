#include "fmt.h"

namespace quarvel {

// Placeholder until format-string expansion lands.
void expand_shorthand(Display&, const std::vector<Field>&) {}

}  // namespace quarvel
