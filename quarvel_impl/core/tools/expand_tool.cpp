// The expansion viewer's work on one source file: finds the items that
// derive `Error`, runs the derive on each and collects the generated code or
// the diagnostics, in source order. Printing is left to the front ends
// (quarvel-expand's command line and the cargo viewer).

#include "expand_tool.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "item_scan.h"
#include "lib.h"
#include "syntax/lexer.h"
#include "syntax/literal.h"
#include "syntax/printer.h"
#include "syntax/token.h"

namespace quarvel {
namespace {

struct Source {
  std::string_view name;  // as shown in diagnostics
  std::string_view text;
};

// The text of 1-based line `line`, without its line break.
std::string_view source_line(std::string_view text, uint32_t line) {
  size_t begin = 0;
  for (uint32_t l = 1; l < line; ++l) {
    size_t nl = text.find('\n', begin);
    if (nl == std::string_view::npos) return {};
    begin = nl + 1;
  }
  size_t end = text.find('\n', begin);
  std::string_view s = text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset of 1-based character column `column` in `line` (clamped).
size_t byte_of_column(std::string_view line, uint32_t column) {
  size_t i = 0;
  for (uint32_t c = 1; c < column && i < line.size(); ++c) {
    ++i;
    while (i < line.size() && is_utf8_continuation(line[i])) ++i;
  }
  return i;
}

// `name:line:col: error: message`, the source line, and carets under columns
// [begin, end) of that line (at least one caret), each line ending in '\n'.
std::string format_diagnostic(const Source& src, SourcePos begin, SourcePos end, std::string_view message) {
  std::string text;
  text.append(src.name).append(":").append(std::to_string(begin.line)).append(":");
  text.append(std::to_string(begin.column)).append(": error: ").append(message).append("\n");
  const std::string_view line = source_line(src.text, begin.line);
  text.append(line).append("\n");
  std::string marks;
  const size_t start = byte_of_column(line, begin.column);
  for (size_t i = 0; i < start; ++i) {
    if (line[i] == '\t')
      marks += '\t';
    else if (!is_utf8_continuation(line[i]))
      marks += ' ';
  }
  uint32_t width = 1;
  if (end.line == begin.line && end.column > begin.column) {
    width = end.column - begin.column;
  } else if (end.line > begin.line) {
    // A multi-line span is underlined to the end of its first line.
    uint32_t line_chars = 0;
    for (char c : line) line_chars += is_utf8_continuation(c) ? 0 : 1;
    if (line_chars + 1 > begin.column) width = line_chars + 1 - begin.column;
  }
  marks.append(width, '^');
  text.append(marks).append("\n");
  return text;
}

// True when the path in [begin, end) of `ts` is `Error`, `quarvel::Error` or
// `::quarvel::Error`.
bool names_error(const TokenStream& ts, uint32_t begin, uint32_t end) {
  std::vector<std::string_view> words;
  for (uint32_t i = begin; i < end; ++i) {
    const Token& t = ts[i];
    if (t.is_ident()) {
      words.push_back(t.text.view());
    } else if (!t.is_punct(':')) {
      return false;
    }
  }
  if (words.empty() || !ts[end - 1].is_ident()) return false;
  return (words.size() == 1 && words[0] == "Error") ||
         (words.size() == 2 && words[0] == "quarvel" && words[1] == "Error");
}

// One derive request found in the source.
struct DeriveSite {
  TokenRange item;          // first outer attribute through the end of the item
  TokenRange derive_attr;   // the `#[derive(...)]` naming Error
  uint32_t error_path = 0;  // the `Error` token inside it: the macro's call site
};

// When the attribute `#[...]` at `pound` is a derive list naming Error,
// returns the index of that `Error` identifier.
Optional<uint32_t> derive_of_error(const TokenStream& ts, uint32_t pound) {
  const uint32_t bracket = pound + 1;
  if (ts[bracket].group_len < 2) return nullopt;
  const uint32_t name = bracket + 1;
  const uint32_t list = name + 1;
  if (!ts[name].is_ident("derive") || !ts[list].is_group(Delimiter::Parenthesis)) return nullopt;
  if (next_tree(ts, list) != next_tree(ts, bracket)) return nullopt;
  // The list's entries are paths separated by commas.
  const TokenRange contents = group_contents(ts, list);
  uint32_t path_begin = contents.begin;
  for (uint32_t i = contents.begin;; i = next_tree(ts, i)) {
    const bool at_end = i >= contents.end;
    if (at_end || ts[i].is_punct(',')) {
      if (path_begin < i && names_error(ts, path_begin, i)) return i - 1;
      path_begin = i + 1;
    }
    if (at_end) break;
  }
  return nullopt;
}

bool is_attribute_at(const TokenStream& ts, uint32_t i, uint32_t end) {
  return ts[i].is_punct('#') && i + 1 < end && ts[i + 1].is_group(Delimiter::Bracket);
}

// Finds the derive requests among the trees of one level [begin, end).
void find_in_level(const TokenStream& ts, uint32_t begin, uint32_t end, std::vector<DeriveSite>& sites) {
  uint32_t i = begin;
  while (i < end) {
    if (!is_attribute_at(ts, i, end)) {
      i = next_tree(ts, i);
      continue;
    }
    const uint32_t first_attr = i;
    std::optional<DeriveSite> site;
    while (i < end && is_attribute_at(ts, i, end)) {
      Optional<uint32_t> error_path = derive_of_error(ts, i);
      const uint32_t after = next_tree(ts, i + 1);
      if (error_path && !site) site = DeriveSite{{}, {i, after}, *error_path};
      i = after;
    }
    if (!site) continue;
    site->item = {first_attr, item_end(ts, i, end)};
    sites.push_back(*site);
    i = site->item.end;
  }
}

// When `macro_rules! name { ... }` starts at `i`, the index of its body.
Optional<uint32_t> macro_rules_body(const TokenStream& ts, uint32_t i) {
  if (i + 3 >= ts.size() || !ts[i].is_ident("macro_rules") || !ts[i + 1].is_punct('!') || !ts[i + 2].is_ident() ||
      !ts[i + 3].is_group()) {
    return nullopt;
  }
  return i + 3;
}

// Every derive request in the source, at any depth (modules, function
// bodies), in source order of their items.
std::vector<DeriveSite> find_derive_sites(const TokenStream& ts) {
  std::vector<DeriveSite> sites;
  find_in_level(ts, 0, static_cast<uint32_t>(ts.size()), sites);
  for (uint32_t i = 0; i < ts.size(); ++i) {
    if (Optional<uint32_t> body = macro_rules_body(ts, i)) {
      // A macro's rules are templates, not items: `#[derive(Error)]` there
      // applies to whatever the macro expands to.
      i = next_tree(ts, *body) - 1;
      continue;
    }
    if (ts[i].is_group()) {
      const TokenRange inner = group_contents(ts, i);
      find_in_level(ts, inner.begin, inner.end, sites);
    }
  }
  std::sort(sites.begin(), sites.end(),
            [](const DeriveSite& a, const DeriveSite& b) { return a.item.begin < b.item.begin; });
  return sites;
}

// The item's tokens as the compiler hands them to the derive: without the
// invoking derive attribute. Spans still point into the lexed source.
TokenStream derive_input(const TokenStream& ts, const DeriveSite& site) {
  TokenStream item;
  item.append(ts, {site.item.begin, site.derive_attr.begin});
  item.append(ts, {site.derive_attr.end, site.item.end});
  return item;
}

struct FoundError {
  std::string message;
  Span start;
  Span end;
};

// The `::core::compile_error! { "message" }` runs of the output.
std::vector<FoundError> compile_errors_in(const TokenStream& out) {
  std::vector<FoundError> found;
  const size_t n = out.size();
  for (size_t i = 0; i + 7 < n; ++i) {
    const bool head = out[i].is_punct(':') && out[i].is_joint() && out[i + 1].is_punct(':') &&
                      out[i + 2].is_ident("core") && out[i + 3].is_punct(':') && out[i + 3].is_joint() &&
                      out[i + 4].is_punct(':') && out[i + 5].is_ident("compile_error") && out[i + 6].is_punct('!');
    const Token& body = out[i + 7];
    if (!head || !body.is_group(Delimiter::Brace) || body.group_len != 1 || i + 8 >= n) continue;
    String message;
    if (!out[i + 8].is_literal() || !string_literal_value(out[i + 8].text, message)) continue;
    found.push_back(FoundError{std::move(message), out[i].span, body.span});
  }
  return found;
}

// Adds the derive's answer for one item: its code, or its diagnostics.
void expand_site(const Source& src, const LexedSource& lexed, const DeriveSite& site, FileExpansion& result) {
  const TokenStream out = derive_error(derive_input(lexed.tokens, site));
  const std::vector<FoundError> errors = compile_errors_in(out);
  const uint32_t line = locate(lexed, Span::of_input(site.item.begin)).begin.line;
  if (errors.empty()) {
    result.events.push_back(ExpandEvent{ExpandEvent::Kind::Code, line, to_pretty_text(out)});
    return;
  }
  const Span call_site = Span::of_input(site.error_path);
  for (const FoundError& e : errors) {
    const SourceSpan start = locate(lexed, e.start.is_call_site() ? call_site : e.start);
    const SourceSpan end = locate(lexed, e.end.is_call_site() ? call_site : e.end);
    result.events.push_back(ExpandEvent{ExpandEvent::Kind::Diagnostic, start.begin.line,
                                        format_diagnostic(src, start.begin, end.end, e.message)});
  }
  result.status = std::max(result.status, 1);
}

}  // namespace

FileExpansion expand_file(std::string_view name, std::string_view text) {
  const Source src{name, text};
  FileExpansion result;
  LexResult lexed = lex(text);
  if (!lexed.ok) {
    result.events.push_back(ExpandEvent{ExpandEvent::Kind::Diagnostic, lexed.error.pos.line,
                                        format_diagnostic(src, lexed.error.pos, lexed.error.pos, lexed.error.message)});
    result.status = 2;
    return result;
  }
  for (const DeriveSite& site : find_derive_sites(lexed.source.tokens)) {
    expand_site(src, lexed.source, site, result);
  }
  return result;
}

}  // namespace quarvel
