#include "expand.h"

namespace quarvel {

namespace {

TokenStream generate(const Input& input) {
  if (input.kind == Input::Kind::Struct) return impl_struct(input.struct_item);
  return impl_enum(input.enum_item);
}

}  // namespace

// A declaration rejected by validation hands its model to the fallback, which
// keeps the `From` impls that do not depend on the rejected part.
TokenStream derive(const ParsedDecl& node) {
  Input input;
  Status read = Input::from_parsed(node, input);
  if (!read) return fallback(node, std::move(read).error());
  Status valid = input.validate();
  if (!valid) return fallback(node, std::move(valid).error(), &input);
  return generate(input);
}

Result<TokenStream> try_expand(const ParsedDecl& node) {
  Input input;
  QUARVEL_TRY(Input::from_parsed(node, input));
  QUARVEL_TRY(input.validate());
  return generate(input);
}

}  // namespace quarvel
