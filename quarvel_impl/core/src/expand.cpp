#include "expand.h"

#include <type_traits>

namespace quarvel {

namespace {

TokenStream generate(const Input& input) {
  return std::visit(
      [](const auto& item) -> TokenStream {
        using Item = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<Item, Struct>) {
          return impl_struct(item);
        } else {
          return impl_enum(item);
        }
      },
      input.value);
}

}  // namespace

// A declaration rejected by validation hands its model to the fallback, which
// keeps the `From` impls that do not depend on the rejected part.
TokenStream derive(const ParsedDecl& node) {
  Result<Input> input = Input::from_parsed(node);
  if (!input) return fallback(node, std::move(input).error());
  Status valid = input->validate();
  if (!valid) return fallback(node, std::move(valid).error(), &*input);
  return generate(*input);
}

Result<TokenStream> try_expand(const ParsedDecl& node) {
  Result<Input> input = Input::from_parsed(node);
  if (!input) return std::move(input).error();
  QUARVEL_TRY(input->validate());
  return generate(*input);
}

}  // namespace quarvel
