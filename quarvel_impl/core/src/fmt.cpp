#include "fmt.h"

#include <cstdint>

#include "containers.h"
#include "scan_expr.h"
#include "span.h"
#include "syntax/literal.h"
#include "syntax/quote.h"
#include "syntax/xid.h"

namespace quarvel {

namespace {

// The length of the identifier character at `pos`, or 0 when there is none.
// As in Rust identifiers, the first is `_` or XID_Start, the others XID_Continue.
size_t ident_char_length(StringView text, size_t pos, bool first) {
  const Utf8Char c = decode_utf8(text, pos);
  if (c.length == 0) return 0;
  const bool allowed = first ? c.code == '_' || is_xid_start(c.code) : is_xid_continue(c.code);
  return allowed ? c.length : 0;
}

bool starts_with(StringView text, StringView prefix) { return text.substr(0, prefix.size()) == prefix; }

// Whether the text taken for a placeholder name reads as one identifier.
// Keywords and raw identifiers are fine; a lone `r#`, `r#` before a digit
// and the words that have no raw form are not.
bool is_identifier_text(StringView text) {
  if (text.empty() || is_ascii_digit(text[0])) return false;
  if (!starts_with(text, "r#")) return true;
  StringView name = text.substr(2);
  if (name.empty() || is_ascii_digit(name[0])) return false;
  static constexpr const char* kWithoutRawForm[] = {"_", "self", "Self", "super", "crate"};
  for (const char* word : kWithoutRawForm) {
    if (name == word) return false;
  }
  return true;
}

// The formatting trait that a format spec (`:?`, `:#x`, ...) selects.
Trait trait_of_spec(StringView spec) {
  if (spec.empty()) return Trait::Display;
  switch (spec.back()) {
    case '?': return Trait::Debug;
    case 'o': return Trait::Octal;
    case 'x': return Trait::LowerHex;
    case 'X': return Trait::UpperHex;
    case 'p': return Trait::Pointer;
    case 'b': return Trait::Binary;
    case 'e': return Trait::LowerExp;
    case 'E': return Trait::UpperExp;
    default: return Trait::Display;
  }
}

// Finds named fields by name (the first field of a name only). The few
// fields of a usual type are searched in order; many through their
// positions kept sorted by name (a binary search).
class FieldLookup {
 public:
  explicit FieldLookup(const Vector<Field>& fields) : fields_(fields), indexed_(fields.size() > kSearchedInOrder) {
    for (size_t i = 0; indexed_ && i < fields.size(); ++i) {
      if (!fields[i].member.is_named()) continue;
      const size_t at = name_slot(name_at(i));
      if (at < by_name_.size() && name_at(by_name_[at]) == name_at(i)) continue;
      by_name_.insert(by_name_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint32_t>(i));
    }
  }

  Optional<uint32_t> find_name(StringView name) const {
    if (!indexed_) {
      for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].member.is_named() && name_at(i) == name) return static_cast<uint32_t>(i);
      }
      return nullopt;
    }
    const size_t at = name_slot(name);
    if (at == by_name_.size() || name_at(by_name_[at]) != name) return nullopt;
    return by_name_[at];
  }

 private:
  StringView name_at(size_t position) const { return fields_[position].member.ident.text.view(); }

  // The first entry whose name is not less than `name`.
  size_t name_slot(StringView name) const {
    size_t low = 0;
    size_t high = by_name_.size();
    while (low < high) {
      const size_t mid = low + (high - low) / 2;
      if (name_at(by_name_[mid]) < name) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  }

  static constexpr size_t kSearchedInOrder = 8;

  const Vector<Field>& fields_;
  bool indexed_;
  Vector<uint32_t> by_name_;  // positions of named fields, sorted by name, when indexed_
};

// Whether the arguments hold an identifier followed by `=` at their top
// level, as every name they bind is spelt.
bool spells_argument_name(const TokenStream& args) {
  for (uint32_t i = 0; i < args.size(); i = next_tree(args, i)) {
    const uint32_t next = next_tree(args, i);
    if (next < args.size() && args[i].is_ident() && args[next].is_punct('=')) return true;
  }
  return false;
}

// The names that the display's own arguments bind (`name = value`). Most
// arguments spell none, and are spared the scan.
StringSet explicitly_bound_names(const TokenStream& args) {
  if (!spells_argument_name(args)) return {};
  Cursor input(args);
  return explicit_named_args(input).named;
}

bool ends_with_comma(const TokenStream& args) {
  if (args.empty()) return false;
  return args[last_tree(args, args.whole())].is_punct(',');
}

// Room for the arguments that a format string's placeholders usually add
// (`, name = name.as_display()` takes 9 tokens).
constexpr size_t kArgumentTokensPerDisplay = 32;

// What a placeholder name refers to once it has been read.
struct PlaceholderName {
  StringView written;           // the name as the format string spells it
  String local;                 // the generated fmt function's variable
  Optional<uint32_t> position;  // the field's position, when it names one
};

// Adds `use` to a sorted, duplicate-free list of field uses.
void insert_use(Vector<uint32_t>& uses, uint32_t use) {
  size_t at = uses.size();
  while (at > 0 && use < uses[at - 1]) --at;  // placeholders mostly come in field order
  if (at > 0 && uses[at - 1] == use) return;  // recorded already
  uses.push_back(use);
  for (size_t i = uses.size() - 1; i > at; --i) uses[i] = uses[i - 1];
  uses[at] = use;
}

// How a placeholder's argument is bound: the local as it is, or through the
// display adapter (a field formatted with `Display`, so that paths show too).
enum class BindingForm : uint8_t { Plain, Adapter };

// The names that one rewrite has bound, each with how it came to be: under
// its own name in one of the two forms, or as the second form's own name
// (`__plain_name`, `__display_name`). A format string binds a handful of
// short names: the first few are kept in one string, searched in order,
// each as its kind (one byte), its text and a NUL byte (names are
// identifiers or numbers, which hold none); any more go to sorted sets, one
// for each kind, so that a long string is not searched in order at every
// placeholder.
class BoundNames {
 public:
  enum class Kind : uint8_t { FirstPlain, FirstAdapter, SecondForm, Unbound };

  static Kind first_as(BindingForm form) {
    return form == BindingForm::Adapter ? Kind::FirstAdapter : Kind::FirstPlain;
  }

  Kind find(StringView name) const {
    for (size_t at = 0; at < listed_.size();) {
      const size_t end = listed_.find('\0', at + 1);
      if (listed_.substr(at + 1, end - at - 1) == name) return static_cast<Kind>(listed_[at]);
      at = end + 1;
    }
    for (size_t kind = 0; listed_count_ == kListed && kind < kKinds; ++kind) {
      if (sorted_[kind].contains(name)) return static_cast<Kind>(kind);
    }
    return Kind::Unbound;
  }

  void add(StringView name, Kind kind) {
    if (listed_count_ == kListed) {
      sorted_[static_cast<size_t>(kind)].insert(name);
      return;
    }
    ++listed_count_;
    listed_ += static_cast<char>(kind);
    listed_ += name;
    listed_ += '\0';
  }

 private:
  static constexpr size_t kListed = 16;
  static constexpr size_t kKinds = 3;

  String listed_;
  size_t listed_count_ = 0;
  StringSet sorted_[kKinds];
};

// One run of the rewrite over a format string's value. `run` returns false
// when the string is malformed in a way the rewrite cannot follow.
//
// Most placeholders keep their text (`{name}`, `{}`), so the rewritten value
// is only written out from the first name that changes (`{0}` becomes
// `{_0}`); until then it is the value itself.
class ShorthandRewrite {
 public:
  ShorthandRewrite(Display& display, const Vector<Field>& fields, StringView value)
      : display_(display),
        fields_(fields),
        fields_by_member_(fields),
        user_names_(explicitly_bound_names(display.args)),
        value_(value),
        literal_span_(display.format.span) {}

  bool run() {
    StringView remaining = value_;
    if (remaining.find('}') != StringView::npos) display_.needs_format_args = true;
    for (;;) {
      size_t open = remaining.find('{');
      if (open == StringView::npos) return true;
      display_.needs_format_args = true;
      remaining.remove_prefix(open + 1);
      if (starts_with(remaining, "{")) {
        remaining.remove_prefix(1);
        continue;
      }
      if (remaining.empty()) return false;
      if (!placeholder(remaining)) return false;
    }
  }

  // Writes the finished rewrite into the display record; `value_is_text`
  // when the literal's text is its value in quotes, as string_literal writes
  // that value.
  void complete(bool value_is_text) {
    if (renamed_) {
      output_.append(value_.substr(copied_));
      set_text(string_literal(output_));
    } else if (!value_is_text) {
      set_text(string_literal(value_));
    }
    if (display_.args.empty()) {
      display_.args = move(added_args_);
    } else {
      display_.args.append(added_args_);
    }
    display_.uses_as_display = adapter_;
    display_.bound_uses = move(uses_);
  }

 private:
  // Handles the text right after a single `{`; false to stop the rewrite.
  bool placeholder(StringView& remaining) {
    PlaceholderName name;
    if (is_ascii_digit(remaining[0])) {
      StringView digits = take_int(remaining);
      uint64_t index = 0;  // the digits as an unsigned 32-bit number; leading zeros are fine
      for (char digit : digits) {
        index = index * 10 + static_cast<uint64_t>(digit - '0');
        if (index > UINT32_MAX) return false;
      }
      // A number names the tuple field at that position, whose member repeats
      // it; any other stays a positional reference to the macro's own arguments.
      if (index >= fields_.size() || fields_[index].member.is_named() || fields_[index].member.index != index) {
        return true;
      }
      name.written = digits;
      name.position = static_cast<uint32_t>(index);
      name.local += '_';
      name.local += unsuffixed_int(index);
    } else if (ident_char_length(remaining, 0, true) != 0) {
      StringView ident = take_ident(remaining);
      if (!is_identifier_text(ident)) return false;
      name.written = ident;
      name.local.append(ident.data(), ident.size());
      name.position = fields_by_member_.find_name(ident);
    } else {
      return true;  // not a shorthand: the text is copied as it is
    }
    BindingForm form = BindingForm::Plain;
    if (name.position) {
      // The trait asked for by the format spec between the name and the `}`.
      const size_t close = remaining.find('}');
      if (close == StringView::npos) return false;
      const Trait trait = trait_of_spec(remaining.substr(0, close));
      insert_use(uses_, field_use(*name.position, trait));
      if (trait == Trait::Display) form = BindingForm::Adapter;
    }
    bind(name, form);
    return true;
  }

  // Writes the binding's name into the format string and appends its
  // `, binding = local` the first time that name is used. A name's first
  // placeholder binds it under its own name in the form it needs; a later
  // one that needs the other form binds a second name. A name the user
  // binds is never bound again.
  void bind(const PlaceholderName& name, BindingForm form) {
    String binding = name.local;
    if (starts_with(binding, "r#")) binding[1] = '_';  // `r#type` binds `r_type`
    const BindingForm other = form == BindingForm::Plain ? BindingForm::Adapter : BindingForm::Plain;
    BoundNames::Kind kind = BoundNames::first_as(form);
    BoundNames::Kind bound = bound_.find(binding);
    if (bound == BoundNames::first_as(other)) {
      // The second form's own name, when one name is formatted both ways.
      binding.insert(0, form == BindingForm::Adapter ? "__display_" : "__plain_");
      kind = BoundNames::Kind::SecondForm;
      bound = bound_.find(binding);
    }
    rename(name.written, binding);
    if (bound != BoundNames::Kind::Unbound || user_names_.contains(binding)) return;
    bound_.add(binding, kind);
    append_binding(binding, name, form);
  }

  // A literal whose text the rewrite leaves as written stays the user's
  // token, which the bridge then clones (see `origin`) instead of building
  // the same literal anew.
  void set_text(StringView text) {
    if (text == display_.format.text) return;
    display_.format.text = text;
    display_.format.origin = kNoOrigin;
  }

  // Writes `binding` in place of `written`, a placeholder's name in the value.
  void rename(StringView written, StringView binding) {
    if (written == binding) return;
    const auto at = static_cast<size_t>(written.data() - value_.data());
    output_.append(value_.substr(copied_, at - copied_));
    output_.append(binding);
    copied_ = at + written.size();
    renamed_ = true;
  }

  // `, binding = local`, with `.as_display()` for the adapter form; the
  // comma is the user's after arguments that end with one.
  void append_binding(StringView binding, const PlaceholderName& name, BindingForm form) {
    static constexpr Template kBindings[2][2] = {
        {QUARVEL_TEMPLATE(", #binding = #local"), QUARVEL_TEMPLATE(", #binding = #local . as_display ()")},
        {QUARVEL_TEMPLATE("#binding = #local"), QUARVEL_TEMPLATE("#binding = #local . as_display ()")},
    };
    // A field's local resolves as its binding does (see `binding_use`); any
    // other name as `local_span` says.
    const auto local_tokens = [&](TokenStream& out) {
      if (name.position) return binding_use(fields_[*name.position].member, literal_span_, out);
      out.ident(name.local, local_span(name));
    };

    if (added_args_.empty()) added_args_.reserve(kArgumentTokensPerDisplay);
    const bool after_comma = added_args_.empty() && ends_with_comma(display_.args);
    const bool adapter = form == BindingForm::Adapter;
    quote(added_args_, kBindings[after_comma][adapter], literal_span_,
          {{"binding", Ident{binding, literal_span_}}, {"local", local_tokens}});
    adapter_ = adapter_ || adapter;
  }

  // Where a name that is no field of the type is looked up. A constant, a
  // static, a const parameter or a misspelt field name is resolved at the
  // mixed site: items still resolve as at the literal, but the compiler,
  // finding no such value, no longer suggests a similarly named field
  // binding as a replacement for the whole format string (which would turn
  // `#[error("{indx}")]` into `#[error(index)]`). The fmt function's own
  // `_0`, `_1`, ... stay visible: they resolve as the tuple bindings do.
  Span local_span(const PlaceholderName& name) const {
    const String& local = name.local;
    bool positional = local.size() >= 2 && local[0] == '_';  // `_0`, `_1`, ...
    for (size_t i = 1; positional && i < local.size(); ++i) positional = is_ascii_digit(local[i]);
    return positional ? literal_span_.location_only() : literal_span_.mixed_site_resolution();
  }

  Display& display_;
  const Vector<Field>& fields_;
  FieldLookup fields_by_member_;
  StringSet user_names_;  // the names that the user's arguments bind
  StringView value_;
  Span literal_span_;
  // The rewritten value: output_ holds it up to byte copied_ of value_, the
  // rest is value_'s; nothing is written while renamed_ is false.
  String output_;
  size_t copied_ = 0;
  bool renamed_ = false;
  TokenStream added_args_;  // the bindings, to follow the user's arguments
  Vector<uint32_t> uses_;   // field uses, sorted, no duplicates
  BoundNames bound_;
  bool adapter_ = false;
};

// Takes the `name =` of a named argument at the cursor, when one starts
// there (not `name ==`), and adds the name to `found`.
bool take_argument_name(Cursor& input, FmtArguments& found) {
  const Token* name = input.peek(0);
  const Token* eq = input.peek(1);
  if (!name || !name->is_ident() || !eq || !eq->is_punct('=')) return false;
  if (eq->is_joint() && input.peek_punct('=', 2)) return false;
  found.named.insert(name->text);
  input.advance();
  input.advance();
  return true;
}

}  // namespace

StringView take_int(StringView& remaining) {
  size_t end = 0;
  while (end < remaining.size() && is_ascii_digit(remaining[end])) ++end;
  StringView digits = remaining.substr(0, end);
  remaining.remove_prefix(end);
  return digits;
}

StringView take_ident(StringView& remaining) {
  size_t end = starts_with(remaining, "r#") ? 2 : 0;
  while (end < remaining.size()) {
    const size_t length = ident_char_length(remaining, end, false);
    if (length == 0) break;
    end += length;
  }
  StringView ident = remaining.substr(0, end);
  remaining.remove_prefix(end);
  return ident;
}

namespace {

// The `.name` shorthands of the arguments (their rewrite marks them with a
// location-only span) become uses of the named field's local, which resolve
// as its binding does. Names that are not fields stay the user's tokens.
void resolve_field_shorthands(TokenStream& args, const Vector<Field>& fields) {
  for (size_t i = 0; i < args.size(); ++i) {
    const Token& t = args[i];
    if (!t.is_ident() || !t.span.is_location_only()) continue;
    for (const Field& field : fields) {
      if (!field.member.is_named() || field.member.ident.text != t.text) continue;
      TokenStream use;
      binding_use(field.member, t.span, use);
      args[i] = use[0];
      break;
    }
  }
}

}  // namespace

void expand_shorthand(Display& display, const Vector<Field>& fields) {
  resolve_field_shorthands(display.args, fields);
  // A plain literal's value is its text between the quotes; any other is
  // read with its escapes.
  const bool plain = is_plain_string_literal(display.format.text);
  String escaped_value;
  if (!plain && !string_literal_value(display.format.text, escaped_value)) return;
  const StringView text = display.format.text.view();
  const StringView value = plain ? text.substr(1, text.size() - 2) : escaped_value.view();
  ShorthandRewrite rewrite(display, fields, value);
  if (rewrite.run()) rewrite.complete(plain);
}

FmtArguments explicit_named_args(Cursor& input) {
  FmtArguments found;
  Cursor exact = input;
  if (try_explicit_named_args(exact, found).ok()) {
    input.advance_to(exact);
    return found;
  }
  return fallback_explicit_named_args(input);
}

// Walks the arguments one by one. The syntax layer has no full expression
// parser (`expr_parser_is_full`), so each argument is skipped by the scanner.
Status try_explicit_named_args(Cursor& input, FmtArguments& found) {
  while (!input.eof()) {
    if (!input.eat_punct(',')) return CompileError::at(input.error_span(), "expected `,`");
    if (input.eof()) break;
    take_argument_name(input, found);
    QUARVEL_TRY(scan_expr(input));
  }
  return Status::success();
}

// Finds `, name =` among the top-level tokens, whatever surrounds it.
FmtArguments fallback_explicit_named_args(Cursor& input) {
  FmtArguments found;
  while (!input.eof()) {
    if (input.peek_punct(',')) {
      Cursor after_comma = input;
      after_comma.advance();
      if (take_argument_name(after_comma, found)) {
        input.advance_to(after_comma);
        continue;
      }
    }
    input.advance();
  }
  return found;
}

}  // namespace quarvel
