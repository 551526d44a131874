#include "expand.h"
#include "containers.h"

namespace quarvel {

// A declaration rejected by validation hands its model to the fallback, which
// keeps the `From` impls that do not depend on the rejected part.
TokenStream derive(const ParsedDecl& node) {
  Input input;
  Status read = Input::from_parsed(node, input);
  if (!read) return fallback(node, move(read).error());
  Status valid = input.validate();
  if (!valid) return fallback(node, move(valid).error(), &input);
  return input.kind == Input::Kind::Struct ? impl_struct(input.struct_item) : impl_enum(input.enum_item);
}

}  // namespace quarvel
