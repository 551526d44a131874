#include "expand.h"

#include <type_traits>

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
  return std::visit(
      [](const auto& item) -> TokenStream {
        using Item = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<Item, Struct>) {
          return impl_struct(item);
        } else {
          return impl_enum(item);
        }
      },
      input->value);
}

}  // namespace quarvel
