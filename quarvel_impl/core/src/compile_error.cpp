#include "compile_error.h"

#include "syntax/literal.h"

namespace quarvel {

CompileError CompileError::at(Span span, std::string message) {
  CompileError e;
  e.entries_.push_back(ErrorEntry{std::move(message), span, span});
  return e;
}

CompileError CompileError::spanning(const TokenStream& ts, TokenRange range, std::string message) {
  if (range.empty() || range.end > ts.size()) return at(Span::call_site(), std::move(message));
  CompileError e;
  Span start = ts[range.begin].span;
  Span end = ts[last_tree(ts, range)].span;
  e.entries_.push_back(ErrorEntry{std::move(message), start, end});
  return e;
}

void render_compile_error(const CompileError& error, TokenStream& out) {
  for (const ErrorEntry& entry : error.entries()) {
    const Span start = entry.start_span;
    out.puncts("::", start);
    out.ident("core", start);
    out.puncts("::", start);
    out.ident("compile_error", start);
    out.punct('!', Spacing::Alone, start);
    size_t group = out.open_group(Delimiter::Brace, entry.end_span);
    out.literal(string_literal(entry.message), entry.end_span);
    out.close_group(group);
  }
}

}  // namespace quarvel
