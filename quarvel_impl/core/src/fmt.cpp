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

// Finds named fields by name: the named fields' positions, kept sorted by
// name (a binary search; the first field of a name only).
class FieldLookup {
 public:
  explicit FieldLookup(const Vector<Field>& fields) : fields_(fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!fields[i].member.is_named()) continue;
      const size_t at = name_slot(name_at(i));
      if (at < by_name_.size() && name_at(by_name_[at]) == name_at(i)) continue;
      by_name_.insert(by_name_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint32_t>(i));
    }
  }

  Optional<uint32_t> find_name(StringView name) const {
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

  const Vector<Field>& fields_;
  Vector<uint32_t> by_name_;  // positions of named fields, sorted by name
};

// The names that the display's own arguments bind (`name = value`).
StringSet explicitly_bound_names(const TokenStream& args) {
  if (args.empty()) return {};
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

// One run of the rewrite over a format string. `run` returns false when the
// string is malformed in a way the rewrite cannot follow.
class ShorthandRewrite {
 public:
  ShorthandRewrite(Display& display, const Vector<Field>& fields)
      : display_(display),
        fields_(fields),
        fields_by_member_(fields),
        bound_names_(explicitly_bound_names(display.args)),
        literal_span_(display.format.span),
        trailing_comma_(ends_with_comma(display.args)) {
    new_args_.reserve(display.args.size() + kArgumentTokensPerDisplay);
    new_args_.append(display.args);
  }

  bool run(StringView remaining) {
    if (remaining.find('}') != StringView::npos) display_.needs_format_args = true;
    for (;;) {
      size_t open = remaining.find('{');
      if (open == StringView::npos) {
        output_.append(remaining);
        return true;
      }
      display_.needs_format_args = true;
      output_.append(remaining.substr(0, open + 1));
      remaining.remove_prefix(open + 1);
      if (starts_with(remaining, "{")) {
        output_ += '{';
        remaining.remove_prefix(1);
        continue;
      }
      if (remaining.empty()) return false;
      if (!placeholder(remaining)) return false;
    }
  }

  // Writes the finished rewrite into the display record.
  void complete() {
    display_.format.text = string_literal(output_);
    display_.format.origin = kNoOrigin;
    display_.args = move(new_args_);
    display_.uses_as_display = adapter_;
    display_.bound_uses.swap(uses_);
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
      // A number names the tuple field at that position, whose member repeats it.
      if (index < fields_.size() && !fields_[index].member.is_named() && fields_[index].member.index == index) {
        name.position = static_cast<uint32_t>(index);
      } else {
        // Stays a positional reference to the macro's own arguments.
        output_.append(digits);
        return true;
      }
      name.local += '_';
      name.local += unsuffixed_int(index);
    } else if (ident_char_length(remaining, 0, true) != 0) {
      StringView ident = take_ident(remaining);
      if (!is_identifier_text(ident)) return false;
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
    if (first_bound_as(other).contains(binding)) {
      // The second form's own name, when one name is formatted both ways.
      binding.insert(0, form == BindingForm::Adapter ? "__display_" : "__plain_");
      output_.append(binding);
      if (!bound_names_.insert(binding)) return;
    } else {
      output_.append(binding);
      if (first_bound_as(form).contains(binding) || !bound_names_.insert(binding)) return;
      first_bound_as(form).insert(binding);
    }
    append_binding(binding, name, form);
  }

  // The names first bound in `form`, under their own name.
  StringSet& first_bound_as(BindingForm form) { return form == BindingForm::Adapter ? first_adapter_ : first_plain_; }

  // `, binding = local`, with `.as_display()` for the adapter form.
  void append_binding(const String& binding, const PlaceholderName& name, BindingForm form) {
    static constexpr auto kComma = QUARVEL_TEMPLATE(",");
    static constexpr auto kBinding = QUARVEL_TEMPLATE("#binding = #local");
    static constexpr auto kAsDisplay = QUARVEL_TEMPLATE(". as_display ()");
    const auto binding_tokens = [&](TokenStream& out) { out.ident(binding, literal_span_); };
    // A field's local resolves as its binding does (see `binding_use`); any
    // other name as `local_span` says.
    const auto local_tokens = [&](TokenStream& out) {
      if (name.position) return binding_use(fields_[*name.position].member, literal_span_, out);
      out.ident(name.local, local_span(name));
    };

    if (!trailing_comma_) quote(new_args_, kComma, literal_span_);
    quote(new_args_, kBinding, literal_span_, {{"binding", binding_tokens}, {"local", local_tokens}});
    if (form == BindingForm::Adapter) {
      quote(new_args_, kAsDisplay, literal_span_);
      adapter_ = true;
    }
    trailing_comma_ = false;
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
  StringSet bound_names_;
  Span literal_span_;
  String output_;
  TokenStream new_args_;
  bool trailing_comma_ = false;
  Vector<uint32_t> uses_;  // field uses, sorted, no duplicates
  // The names bound under their own name, by the form of that first binding.
  StringSet first_plain_;
  StringSet first_adapter_;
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
  String value;
  if (!string_literal_value(display.format.text, value)) return;
  ShorthandRewrite rewrite(display, fields);
  if (rewrite.run(value)) rewrite.complete();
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
