#include "syntax/printer.h"

#include <cstdint>

#include "containers.h"

namespace quarvel {

char open_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return '(';
    case Delimiter::Bracket: return '[';
    case Delimiter::Brace: return '{';
    default: return 0;
  }
}

char close_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return ')';
    case Delimiter::Bracket: return ']';
    case Delimiter::Brace: return '}';
    default: return 0;
  }
}

namespace {

// The text being built, and where the next piece goes.
struct TextOut {
  String out;
  bool space_before = false;  // a separating space is due before the next piece
  bool just_opened = false;   // the last piece opened a visible group

  void token(const Token& t) {
    if (t.is_group() && t.delimiter == Delimiter::None) return;
    if (space_before) out += ' ';
    if (t.is_group()) {
      out += open_char(t.delimiter);
      just_opened = true;
      space_before = true;
      return;
    }
    if (t.is_punct()) {
      out += t.punct;
    } else {
      out += t.text;
    }
    just_opened = false;
    space_before = !(t.is_punct() && t.is_joint());
  }

  void close(Delimiter d) {
    char c = close_char(d);
    if (c == 0) return;
    if (space_before && !just_opened) out += ' ';
    out += c;
    space_before = true;
    just_opened = false;
  }
};

}  // namespace

// Walks the trees of the range in order, with an explicit stack of open
// groups (so nesting depth costs no recursion). Group lengths that overrun
// their parent or the stream are clamped.
String to_text(const TokenStream& ts, TokenRange range) {
  TextOut text;
  // The open groups, innermost last: each group's end (clamped) in the high
  // half, the index of its token in the low half.
  GroupEnds open;
  const auto size = static_cast<uint32_t>(ts.size());
  uint32_t end = range.end < size ? range.end : size;
  for (uint32_t i = range.begin; i < end || !open.empty();) {
    if (!open.empty()) {
      const uint64_t group = open.innermost();
      if (i >= (group >> 32) || i >= end) {
        text.close(ts[static_cast<uint32_t>(group)].delimiter);
        open.pop();
        continue;
      }
    }
    const Token& t = ts[i];
    text.token(t);
    ++i;
    if (t.is_group()) {
      const uint64_t limit = open.empty() ? end : open.innermost() >> 32;
      const uint64_t group_len_end = uint64_t{i} + t.group_len;
      const uint64_t group_end = group_len_end < limit ? group_len_end : limit;
      open.push(group_end << 32 | (i - 1));
    }
  }
  return move(text.out);
}

String to_text(const TokenStream& ts) { return to_text(ts, ts.whole()); }

}  // namespace quarvel
