// A declaration lexed, parsed and turned into the input model, for tests of
// the stages that read the model.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ast.h"
#include "expand.h"
#include "syntax/parser.h"
#include "test_util.h"

namespace quarvel::testing {

// Owns the tokens and the parsed declaration the model borrows from; not
// movable, so the borrows stay valid.
class Model {
 public:
  explicit Model(std::string_view text) : Model(testing::tokens(text), text) {}
  Model(TokenStream tokens, std::string_view text) : tokens_(std::move(tokens)) {
    Result<ParsedDecl> parsed = parse_derive_input(tokens_);
    if (!parsed) {
      ADD_FAILURE() << "parse error: " << parsed.error().message() << " in: " << text;
      return;
    }
    decl_ = std::move(parsed).value();
    Input& input = input_.emplace();
    Status built = Input::from_parsed(decl_, input);
    if (!built) {
      input_.reset();
      ADD_FAILURE() << "model error: " << built.error().message() << " in: " << text;
    }
  }
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  bool ok() const { return input_.has_value(); }
  const TokenStream& tokens() const { return tokens_; }
  const Struct& as_struct() const { return input_->struct_item; }
  const Enum& as_enum() const { return input_->enum_item; }
  bool is_struct() const { return ok() && input_->kind == Input::Kind::Struct; }

  // The generator's output for the model (a copy of it is consumed).
  TokenStream expand() const {
    if (!ok()) return TokenStream();
    if (is_struct()) return impl_struct(as_struct());
    return impl_enum(as_enum());
  }

  // Span of the n-th input identifier with this text (0-based).
  Span ident_span(std::string_view text, unsigned n = 0) const {
    for (uint32_t i = 0; i < tokens_.size(); ++i) {
      if (tokens_[i].is_ident(text) && n-- == 0) return tokens_[i].span;
    }
    ADD_FAILURE() << "no identifier " << text;
    return Span::call_site();
  }

 private:
  TokenStream tokens_;
  ParsedDecl decl_;
  std::optional<Input> input_;
};

// The canonical text of the generator's output for a declaration.
inline std::string expand_text(std::string_view text) {
  Model model(text);
  return to_text(model.expand());
}

}  // namespace quarvel::testing
