#include "syntax/literal.h"
#include "containers.h"

#include "syntax/inline.h"

namespace quarvel {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(String& out, uint32_t code) {
  // The lead byte's marker by the length of the encoding.
  static constexpr unsigned char kLeadMarker[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  const size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  char bytes[4];
  for (size_t i = length - 1; i > 0; --i) {  // six bits a continuation byte, the last first
    bytes[i] = static_cast<char>(0x80 | (code & 0x3F));
    code >>= 6;
  }
  bytes[0] = static_cast<char>(kLeadMarker[length] | code);
  out.append(bytes, length);
}

// Appends `value` in `base` (10 or 16, lower-case digits), without leading zeros.
void append_number(String& out, uint64_t value, unsigned base) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char buffer[20];  // the decimal digits of the largest value
  size_t start = sizeof(buffer);
  do {
    buffer[--start] = kDigits[value % base];
    value /= base;
  } while (value != 0);
  out.append(buffer + start, sizeof(buffer) - start);
}

// The escapes written as a backslash and one character: that character, and
// the one it stands for. (`\'` reads as a quote too, but is never written.)
constexpr char kShortEscapes[][2] = {{'"', '"'}, {'\\', '\\'}, {'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'0', '\0'}};

// The characters that a string literal spells as `\u{..}` rather than as
// themselves, as inclusive ranges: controls, and invisible format characters
// (including the bidirectional overrides the compiler refuses in literals).
constexpr uint32_t kUnicodeEscaped[][2] = {
    {0x00, 0x1F},     {0x7F, 0x9F},     {0xAD, 0xAD},     {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE007F},
};

// Appends the escape that spells `code` in a string literal: a short one
// where there is one, else `\u{..}` for the characters that need it. False
// when the character stands as itself.
bool append_escape(String& out, uint32_t code) {
  for (const auto& escape : kShortEscapes) {
    if (code != static_cast<unsigned char>(escape[1])) continue;
    out += '\\';
    out += escape[0];
    return true;
  }
  for (const auto& range : kUnicodeEscaped) {
    if (code < range[0] || code > range[1]) continue;
    out.append("\\u{", 3);
    append_number(out, code, 16);
    out += '}';
    return true;
  }
  return false;
}

// True when `text` is empty or a single identifier (a literal suffix).
bool is_suffix(StringView text) {
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    if (c.length == 0 || !(i == 0 ? is_ident_start(c.code) : is_ident_continue(c.code))) return false;
    i += c.length;
  }
  return true;
}

// Appends the body of a raw string: line ends `\r\n` read as `\n`, and a
// lone carriage return is refused as the compiler does, as is malformed UTF-8.
bool append_raw_body(String& out, StringView body) {
  for (size_t i = 0; i < body.size();) {
    const auto byte = static_cast<unsigned char>(body[i]);
    size_t length = 1;
    if (byte == '\r') {
      if (i + 1 >= body.size() || body[i + 1] != '\n') return false;
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      length = decode_utf8(body, i).length;
      if (length == 0) return false;
    }
    out.append(body.substr(i, length));
    i += length;
  }
  return true;
}

// Reads a raw string (`r"..."`, `r#"..."#`) into `value`; false when malformed.
bool read_raw_string(StringView text, String& value) {
  size_t i = 1;  // past `r`
  while (i < text.size() && text[i] == '#') ++i;
  const size_t hashes = i - 1;
  if (i >= text.size() || text[i] != '"') return false;
  // The body ends at the first `"` that as many hashes follow.
  size_t close = text.find('"', i + 1);
  for (; close != StringView::npos; close = text.find('"', close + 1)) {
    size_t n = 0;
    while (n < hashes && close + 1 + n < text.size() && text[close + 1 + n] == '#') ++n;
    if (n == hashes) break;
  }
  if (close == StringView::npos) return false;
  if (!is_suffix(text.substr(close + 1 + hashes))) return false;
  return append_raw_body(value, text.substr(i + 1, close - i - 1));
}

// An escape's reader returns the index after it, or this when it is malformed
// (an escape never ends at the start of the text).
constexpr size_t kBadEscape = 0;

// Reads `\u{...}` at `text[i]` == 'u'; returns the index after `}`.
size_t read_unicode_escape(StringView text, size_t i, String& out) {
  if (i + 1 >= text.size() || text[i + 1] != '{') return kBadEscape;
  uint32_t code = 0;
  int digits = 0;
  for (size_t j = i + 2; j < text.size(); ++j) {
    char c = text[j];
    if (c == '}') {
      if (digits == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kBadEscape;
      append_utf8(out, code);
      return j + 1;
    }
    if (c == '_' && digits > 0) continue;
    int v = hex_value(c);
    if (v < 0 || ++digits > 6) return kBadEscape;
    code = code * 16 + static_cast<uint32_t>(v);
  }
  return kBadEscape;
}

// Reads the escape whose backslash is at `text[i]`; returns the index after it.
size_t read_escape(StringView text, size_t i, String& out) {
  if (i + 1 >= text.size()) return kBadEscape;
  char c = text[i + 1];
  for (const auto& escape : kShortEscapes) {
    if (c == escape[0]) {
      out += escape[1];
      return i + 2;
    }
  }
  switch (c) {
    case '\'': out += c; return i + 2;
    case 'u': return read_unicode_escape(text, i + 1, out);
    case 'x': {
      if (i + 3 >= text.size()) return kBadEscape;
      int high = hex_value(text[i + 2]);
      int low = hex_value(text[i + 3]);
      if (high < 0 || low < 0 || high > 7) return kBadEscape;
      out += static_cast<char>(high * 16 + low);
      return i + 4;
    }
    case '\n':
    case '\r': {
      // A line continuation: the line end and the white space after it vanish.
      size_t j = i + 1;
      if (c == '\r' && (j + 1 >= text.size() || text[j + 1] != '\n')) return kBadEscape;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
      return j;
    }
    default: return kBadEscape;
  }
}

// The bytes that end a run a quoted string's body takes as it is: the
// closing quote, a backslash, a carriage return, a non-ASCII byte. A table,
// looked up for every byte of every string literal read.
struct PlainRunEnds {
  bool of[256];
};

constexpr PlainRunEnds make_plain_run_ends() {
  PlainRunEnds ends{};
  for (int byte = 0; byte < 256; ++byte) ends.of[byte] = byte == '"' || byte == '\\' || byte == '\r' || byte >= 0x80;
  return ends;
}

constexpr PlainRunEnds kPlainRunEnds = make_plain_run_ends();

QUARVEL_INLINE bool ends_plain_run(unsigned char byte) { return kPlainRunEnds.of[byte]; }

// Reads the body of a quoted string into `value` and checks its suffix,
// validating the UTF-8 as it goes (escapes are ASCII, the suffix is checked
// as identifier characters), so the text is read only once.
bool read_quoted_string(StringView text, String& value) {
  for (size_t i = 1; i < text.size();) {
    const char* bytes = text.data();
    const size_t size = text.size();
    size_t run_end = i;
    while (run_end < size && !ends_plain_run(static_cast<unsigned char>(bytes[run_end]))) ++run_end;
    if (run_end > i) {
      value.append(text.substr(i, run_end - i));
      i = run_end;
      continue;
    }
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const size_t length = decode_utf8(text, i).length;
      if (length == 0) return false;
      value.append(text.substr(i, length));
      i += length;
    } else if (c == '"') {
      return is_suffix(text.substr(i + 1));
    } else if (c == '\\') {
      i = read_escape(text, i, value);
      if (i == kBadEscape) return false;
    } else {  // a carriage return, which must start a line end
      if (i + 1 >= text.size() || text[i + 1] != '\n') return false;
      ++i;
    }
  }
  return false;
}

// Index after the digits (and `_`) of a number starting at `i`.
size_t scan_digits(StringView text, size_t i, bool hex) {
  while (i < text.size() && (is_ascii_digit(text[i]) || text[i] == '_' || (hex && hex_value(text[i]) >= 0))) ++i;
  return i;
}

bool is_float_suffix(StringView suffix) {
  static constexpr const char* kFloatSuffixes[] = {"f16", "f32", "f64", "f128"};
  for (const char* float_suffix : kFloatSuffixes) {
    if (suffix == float_suffix) return true;
  }
  return false;
}

// The base of the number that `text` begins: 16, 8 or 2 after its prefix
// (`0x`, `0o`, `0b`), else 10; 0 when `text` does not begin with a digit.
unsigned radix_of(StringView text) {
  if (text.empty() || !is_ascii_digit(text[0])) return 0;
  if (text.size() < 2 || text[0] != '0') return 10;
  switch (text[1]) {
    case 'x': return 16;
    case 'o': return 8;
    case 'b': return 2;
    default: return 10;
  }
}

}  // namespace

namespace {

// Printable ASCII other than `"` and `\`: stands as itself in a string literal.
QUARVEL_INLINE bool is_plain_literal_byte(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
}

}  // namespace

String string_literal(StringView value) {
  String out = "\"";
  const char* bytes = value.data();
  const size_t size = value.size();
  for (size_t i = 0; i < size;) {
    size_t run_end = i;  // the end of the run of plain bytes
    while (run_end < size && is_plain_literal_byte(static_cast<unsigned char>(bytes[run_end]))) ++run_end;
    if (run_end > i) {
      out.append(value.substr(i, run_end - i));
      i = run_end;
      continue;
    }
    const Utf8Char c = decode_utf8(value, i);
    if (c.length == 0) {
      out.append("\xEF\xBF\xBD", 3);  // U+FFFD REPLACEMENT CHARACTER for each bad byte
      ++i;
      continue;
    }
    if (!append_escape(out, c.code)) out.append(value.substr(i, c.length));
    i += c.length;
  }
  out += '"';
  return out;
}

bool is_plain_string_literal(StringView text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  const char* const end = text.end() - 1;
  for (const char* p = text.begin() + 1; p != end; ++p) {
    if (!is_plain_literal_byte(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

bool string_literal_value(StringView text, String& value) {
  if (!text.empty() && text[0] == '"') return read_quoted_string(text, value);
  if (text.size() >= 2 && text[0] == 'r' && (text[1] == '"' || text[1] == '#')) return read_raw_string(text, value);
  return false;
}

bool int_literal(StringView text, IntLiteral& result) {
  const uint64_t base = radix_of(text);
  if (base == 0) return false;
  const size_t i = base == 10 ? 0 : 2;  // past the prefix
  size_t end = scan_digits(text, i, base == 16);
  StringView suffix = text.substr(end);
  if (base == 10 && !suffix.empty() && (suffix[0] == '.' || suffix[0] == 'e' || suffix[0] == 'E')) {
    return false;
  }
  if (!is_suffix(suffix) || (base == 10 && is_float_suffix(suffix))) return false;
  result.suffix.append(suffix.data(), suffix.size());
  uint64_t value = 0;
  bool fits = true;
  int digits = 0;
  for (size_t j = i; j < end; ++j) {
    if (text[j] == '_') continue;
    auto digit = static_cast<uint64_t>(hex_value(text[j]));
    if (digit >= base) return false;
    ++digits;
    if (value > (UINT64_MAX - digit) / base) fits = false;
    if (fits) value = value * base + digit;
  }
  if (digits == 0) return false;
  if (fits) result.value = value;
  return true;
}

bool is_float_literal(StringView text) {
  if (radix_of(text) != 10) return false;
  size_t i = scan_digits(text, 0, false);
  bool fraction_or_exponent = false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction_or_exponent = true;
    if (i == text.size()) return true;
    if (!is_ascii_digit(text[i])) return false;
    i = scan_digits(text, i, false);
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t digits_end = scan_digits(text, j, false);
    bool has_digit = false;
    for (size_t k = j; k < digits_end; ++k) has_digit |= is_ascii_digit(text[k]);
    if (!has_digit) return false;
    i = digits_end;
    fraction_or_exponent = true;
  }
  StringView suffix = text.substr(i);
  if (!is_suffix(suffix)) return false;
  return fraction_or_exponent || is_float_suffix(suffix);
}

String unsuffixed_int(uint64_t value) {
  String text;
  append_number(text, value, 10);
  return text;
}

Utf8Char decode_utf8(StringView text, size_t pos) {
  if (pos >= text.size()) return {};
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return Utf8Char{b0, 1};
  uint32_t length = 0;
  uint32_t code = 0;
  uint32_t min_code = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, code = b0 & 0x1F, min_code = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, code = b0 & 0x0F, min_code = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, code = b0 & 0x07, min_code = 0x10000;
  } else {
    return {};
  }
  if (text.size() - pos < length) return {};
  for (uint32_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if ((byte & 0xC0) != 0x80) return {};  // not a continuation byte
    code = (code << 6) | (byte & 0x3F);
  }
  if (code < min_code || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return Utf8Char{code, length};
}

bool is_unicode_whitespace(uint32_t code) {
  switch (code) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
  }
}

bool is_ident_start(uint32_t code) {
  if (code < 0x80) return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || code == '_';
  return !is_unicode_whitespace(code);
}

bool is_ident_continue(uint32_t code) { return is_ident_start(code) || (code >= '0' && code <= '9'); }

}  // namespace quarvel
