#include "expand.h"

namespace quarvel {

TokenStream derive(const ParsedDecl& node) {
  Result<TokenStream> expanded = try_expand(node);
  if (expanded) return std::move(*expanded);
  return fallback(node, std::move(expanded).error());
}

Result<TokenStream> try_expand(const ParsedDecl& node) {
  Result<Input> input = Input::from_parsed(node);
  if (!input) return std::move(input).error();
  QUARVEL_TRY(input->validate());
  if (input->kind == Input::Kind::Struct) return impl_struct(input->struct_item);
  return impl_enum(input->enum_item);
}

}  // namespace quarvel
