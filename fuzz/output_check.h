// Checks of what the core hands back, shared by the fuzz targets and the
// corpus test. Each check returns an empty string when the stream is sound,
// otherwise a one-line description of the first problem found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/printer.h"
#include "syntax/token.h"

namespace quarvel::check {

inline std::string at(size_t i, std::string_view what) {
  return "token " + std::to_string(i) + ": " + std::string(what);
}

// Every group's contents stay inside the group (or stream) that encloses it.
inline std::string tree_shape(const TokenStream& ts) {
  std::vector<size_t> open_ends;
  for (size_t i = 0; i < ts.size(); ++i) {
    while (!open_ends.empty() && open_ends.back() == i) open_ends.pop_back();
    const size_t limit = open_ends.empty() ? ts.size() : open_ends.back();
    if (!ts[i].is_group()) continue;
    const size_t end = i + 1 + static_cast<size_t>(ts[i].group_len);
    if (end > limit) return at(i, "group_len " + std::to_string(ts[i].group_len) + " runs past its parent");
    open_ends.push_back(end);
  }
  return {};
}

inline bool span_ok(Span s, size_t input_size) { return s.is_call_site() || s.input_index() < input_size; }

// Every span is the call site or names an existing input token.
inline std::string spans(const TokenStream& out, size_t input_size) {
  for (size_t i = 0; i < out.size(); ++i) {
    const Token& t = out[i];
    if (!span_ok(t.span, input_size)) return at(i, "span names input token " + std::to_string(t.span.input_index()));
    if (t.is_group() && (!span_ok(t.open_span, input_size) || !span_ok(t.close_span, input_size))) {
      return at(i, "group delimiter span out of range");
    }
  }
  return {};
}

inline bool same_header(const Token& a, const Token& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Ident:
    case TokenKind::Literal: return a.text == b.text;
    case TokenKind::Punct: return a.punct == b.punct && a.spacing == b.spacing;
    case TokenKind::Group: return a.delimiter == b.delimiter && a.group_len == b.group_len;
  }
  return false;
}

// An output token whose header matches its origin is sent to the compiler
// as a clone of that input tree, so the whole subtree must match too.
// `budget` caps the number of compared tokens (deeply repeated copies of big
// groups would otherwise make the check quadratic).
inline std::string origins(const TokenStream& out, const TokenStream& input, size_t budget = 4'000'000) {
  for (size_t i = 0; i < out.size(); ++i) {
    const Token& t = out[i];
    if (t.origin == kNoOrigin) continue;
    if (t.origin >= input.size()) return at(i, "origin " + std::to_string(t.origin) + " is not an input token");
    if (!same_header(t, input[t.origin]) || !t.is_group()) continue;
    if (i + 1 + static_cast<size_t>(t.group_len) > out.size()) return at(i, "group runs past the stream");
    for (size_t k = 1; k <= t.group_len; ++k) {
      if (budget-- == 0) return {};
      if (!same_header(out[i + k], input[t.origin + k])) {
        return at(i, "group claims to copy input " + std::to_string(t.origin) + " but differs at offset " +
                         std::to_string(k));
      }
    }
  }
  return {};
}

// Whether `text` lexes as exactly one token of `kind` (a literal may carry
// a leading minus, as the compiler's literal parser allows). The leading
// space keeps a byte order mark at the start of `text` from being skipped.
inline bool lexes_as_one(std::string_view text, TokenKind kind) {
  LexResult r = lex(" " + std::string(text));
  if (!r.ok) return false;
  const TokenStream& ts = r.source.tokens;
  if (kind == TokenKind::Literal && ts.size() == 2 && ts[0].is_punct('-')) return ts[1].is_literal();
  return ts.size() == 1 && ts[0].kind == kind && ts[0].text == text;
}

// Every identifier and literal text is one the compiler would accept when
// the bridge rebuilds the token (its constructors panic on anything else).
inline std::string token_texts(const TokenStream& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    const Token& t = out[i];
    if (t.is_ident() || t.is_literal()) {
      if (!lexes_as_one(t.text.view(), t.kind))
        return at(i, "invalid " + std::string(t.is_ident() ? "identifier" : "literal") + " text `" + t.text + "`");
    }
  }
  return {};
}

// A copy in which a punct is joint only when a punct follows it in the same
// group, or it is the `'` of a lifetime: jointness before anything else has
// no effect on the compiler, and
// the lexer cannot see it (a user's `,;` keeps its joint comma when the
// derive moves it in front of an identifier).
inline TokenStream effective_spacing(const TokenStream& ts) {
  TokenStream copy = ts;
  std::vector<size_t> open_ends;
  for (size_t i = 0; i < copy.size(); ++i) {
    while (!open_ends.empty() && open_ends.back() <= i) open_ends.pop_back();
    const size_t end = open_ends.empty() ? copy.size() : open_ends.back();
    if (copy[i].is_group()) open_ends.push_back(i + 1 + static_cast<size_t>(copy[i].group_len));
    if (copy[i].is_punct() && copy[i].is_joint() && !copy[i].is_punct('\'') &&
        !(i + 1 < end && copy[i + 1].is_punct())) {
      copy[i].spacing = Spacing::Alone;
    }
  }
  return copy;
}

// Printing the stream and lexing the text again gives the same tokens.
inline std::string text_round_trip(const TokenStream& out) {
  const std::string text = to_text(effective_spacing(out));
  LexResult again = lex(" " + text);  // a leading byte order mark stays a token
  if (!again.ok) return "printed output does not lex: " + again.error.message + " in `" + text + "`";
  const std::string text2 = to_text(effective_spacing(again.source.tokens));
  if (text2 != text) return "printed output changes when lexed again: `" + text + "` became `" + text2 + "`";
  return {};
}

inline bool is_compile_error_at(const TokenStream& out, size_t i) {
  return i + 7 < out.size() && out[i + 5].origin == kNoOrigin && out[i].is_punct(':') && out[i + 1].is_punct(':') &&
         out[i + 2].is_ident("core") && out[i + 3].is_punct(':') && out[i + 4].is_punct(':') &&
         out[i + 5].is_ident("compile_error") && out[i + 6].is_punct('!') && out[i + 7].is_group();
}

inline size_t count_compile_errors(const TokenStream& out) {
  size_t n = 0;
  for (size_t i = 0; i < out.size(); ++i) n += is_compile_error_at(out, i) ? 1 : 0;
  return n;
}

// The top-level shape of a derive's answer: either exactly one
// `compile_error!` first (a rejected declaration, possibly followed by the
// placeholder impls), or no error at all and generated impls.
inline std::string answer_shape(const TokenStream& out) {
  if (out.empty()) return "the derive returned no tokens";
  const size_t errors = count_compile_errors(out);
  if (errors > 1) return std::to_string(errors) + " compile_error! invocations";
  if (errors == 1 && !is_compile_error_at(out, 0)) return "the compile_error! is not the first item";
  if (errors == 0 && !(out[0].is_punct('#') && out.size() > 1 && out[1].is_group(Delimiter::Bracket))) {
    return "an accepted declaration's output does not start with an attribute";
  }
  return {};
}

// All checks of one derive answer. `valid_texts` when the input came from
// the lexer (so every identifier and literal of the input is well formed).
inline std::string derive_output(const TokenStream& input, const TokenStream& out, bool valid_texts) {
  std::string problem = tree_shape(out);
  if (problem.empty()) problem = spans(out, input.size());
  if (problem.empty()) problem = origins(out, input);
  if (problem.empty()) problem = answer_shape(out);
  if (problem.empty() && valid_texts) problem = token_texts(out);
  if (problem.empty() && valid_texts) problem = text_round_trip(out);
  return problem;
}

// A copy of the trees of `range` in which token i carries the span handles
// and origin of input token i, as if the bridge had handed them over.
inline TokenStream as_fresh_input(const TokenStream& from, TokenRange range) {
  TokenStream ts;
  ts.append(from, range);
  for (uint32_t i = 0; i < ts.size(); ++i) {
    ts[i].span = Span::of_input(i);
    ts[i].origin = i;
    if (ts[i].is_group()) {
      ts[i].open_span = Span::of_input(i, Span::Part::Open);
      ts[i].close_span = Span::of_input(i, Span::Part::Close);
    }
  }
  return ts;
}

}  // namespace quarvel::check
