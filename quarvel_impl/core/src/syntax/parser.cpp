#include "syntax/parser.h"

namespace quarvel {

// Placeholder until the parser lands.
Result<ParsedDecl> parse_derive_input(const TokenStream&) {
  return CompileError::at(Span::call_site(), "parser not implemented");
}

}  // namespace quarvel
