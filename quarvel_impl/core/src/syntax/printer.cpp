#include "syntax/printer.h"

#include <string_view>
#include <vector>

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

// One step of a walk over a range in source order: a token, or the close of
// a group whose contents are done.
struct Step {
  const Token* token = nullptr;  // null for a close
  Delimiter closed = Delimiter::None;
};

// Walks the trees of a range in order, with an explicit stack of open groups
// (so nesting depth costs no recursion). Group lengths that overrun their
// parent or the stream are clamped.
template <class Visit>
void walk(const TokenStream& ts, TokenRange range, Visit&& visit) {
  struct Open {
    uint32_t end;
    Delimiter delimiter;
  };
  std::vector<Open> stack;
  const auto size = static_cast<uint32_t>(ts.size());
  uint32_t end = range.end < size ? range.end : size;
  for (uint32_t i = range.begin; i < end || !stack.empty();) {
    if (!stack.empty() && (i >= stack.back().end || i >= end)) {
      visit(Step{nullptr, stack.back().delimiter});
      stack.pop_back();
      continue;
    }
    const Token& t = ts[i];
    visit(Step{&t, Delimiter::None});
    ++i;
    if (t.is_group()) {
      uint32_t limit = stack.empty() ? end : stack.back().end;
      const uint64_t group_len_end = uint64_t{i} + t.group_len;
      auto group_end = static_cast<uint32_t>(group_len_end < limit ? group_len_end : limit);
      stack.push_back(Open{group_end, t.delimiter});
    }
  }
}

void append_token_text(std::string& out, const Token& t) {
  if (t.is_punct()) {
    out += t.punct;
  } else {
    out += t.text;
  }
}

}  // namespace

std::string to_text(const TokenStream& ts, TokenRange range) {
  std::string out;
  bool space_before = false;  // a separating space is due before the next piece
  bool just_opened = false;   // the last piece opened a visible group
  walk(ts, range, [&](const Step& step) {
    if (!step.token) {
      char c = close_char(step.closed);
      if (c == 0) return;
      if (space_before && !just_opened) out += ' ';
      out += c;
      space_before = true;
      just_opened = false;
      return;
    }
    const Token& t = *step.token;
    if (t.is_group() && t.delimiter == Delimiter::None) return;
    if (space_before) out += ' ';
    if (t.is_group()) {
      out += open_char(t.delimiter);
      just_opened = true;
      space_before = true;
      return;
    }
    append_token_text(out, t);
    just_opened = false;
    space_before = !(t.is_punct() && t.is_joint());
  });
  return out;
}

std::string to_text(const TokenStream& ts) { return to_text(ts, ts.whole()); }

}  // namespace quarvel
