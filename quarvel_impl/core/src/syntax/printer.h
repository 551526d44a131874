// Rendering tokens as text, independent of spans.
#pragma once

#include "containers.h"

#include "syntax/token.h"

namespace quarvel {

// The canonical one-line text of a range: tokens separated by one space,
// except after a joint punct; groups with their delimiters (an invisible
// group shows only its contents). Equal token sequences give equal text.
String to_text(const TokenStream& ts, TokenRange range);
String to_text(const TokenStream& ts);

// The characters of a delimiter; 0 for an invisible group.
char open_char(Delimiter d);
char close_char(Delimiter d);

// A readable multi-line layout of generated items, for people (built only
// into the tests and tools: syntax/pretty_printer.cpp).
String to_pretty_text(const TokenStream& ts);

}  // namespace quarvel
