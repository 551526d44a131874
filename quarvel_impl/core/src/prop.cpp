#include "prop.h"

#include "span.h"

namespace quarvel {

namespace {

// A field named exactly `source` (not `r#source`, never a tuple field).
bool is_named_source(const Field& field) { return field.member.is_named() && field.member.ident.text == "source"; }

// The identifier of a helper attribute such as `#[source]`: its path is that
// one identifier.
Span helper_ident_span(const TokenStream& ts, const Attribute& attribute) {
  if (attribute.path.empty() || attribute.path.begin >= ts.size()) return Span::call_site();
  return ts[attribute.path.begin].span;
}

template <class Pred>
const Field* first_field(const std::vector<Field>& fields, Pred pred) {
  for (const Field& field : fields) {
    if (pred(field)) return &field;
  }
  return nullptr;
}

}  // namespace

const Field* from_field(const std::vector<Field>& fields) {
  return first_field(fields, [](const Field& f) { return f.attrs.from != nullptr; });
}

const Field* source_field(const std::vector<Field>& fields) {
  if (const Field* marked = first_field(fields, [](const Field& f) { return f.attrs.from || f.attrs.source; })) {
    return marked;
  }
  return first_field(fields, is_named_source);
}

const Field* backtrace_field(const std::vector<Field>& fields) {
  if (const Field* marked = first_field(fields, [](const Field& f) { return f.attrs.backtrace != nullptr; })) {
    return marked;
  }
  return first_field(fields, [](const Field& f) { return f.is_backtrace(); });
}

const Field* distinct_backtrace_field(const Field* backtrace, const Field* from) {
  if (backtrace && from && from->member == backtrace->member) return nullptr;
  return backtrace;
}

bool type_is_backtrace(const TokenStream& ts, const Type& written) {
  const Type& ty = without_groups(written);
  if (ty.kind != Type::Kind::Path || segments(ty).empty()) return false;
  const PathSegment& last = segments(ty).back();
  if (last.args_kind != PathSegment::Args::None || last.ident >= ts.size()) return false;
  return ts[last.ident].is_ident("Backtrace");
}

bool Field::is_backtrace() const { return tokens && ty && type_is_backtrace(*tokens, *ty); }

Span Field::source_span() const {
  if (tokens && attrs.source) return helper_ident_span(*tokens, *attrs.source);
  if (tokens && attrs.from) return helper_ident_span(*tokens, *attrs.from);
  return member_span(member);
}

const Field* Struct::from_field() const { return quarvel::from_field(fields); }
const Field* Struct::source_field() const { return quarvel::source_field(fields); }
const Field* Struct::backtrace_field() const { return quarvel::backtrace_field(fields); }
const Field* Struct::distinct_backtrace_field() const {
  return quarvel::distinct_backtrace_field(backtrace_field(), from_field());
}

const Field* Variant::from_field() const { return quarvel::from_field(fields); }
const Field* Variant::source_field() const { return quarvel::source_field(fields); }
const Field* Variant::backtrace_field() const { return quarvel::backtrace_field(fields); }
const Field* Variant::distinct_backtrace_field() const {
  return quarvel::distinct_backtrace_field(backtrace_field(), from_field());
}

bool Enum::has_source() const {
  for (const Variant& variant : variants) {
    if (variant.source_field() || variant.attrs.transparent) return true;
  }
  return false;
}

bool Enum::has_display() const {
  if (attrs.display || attrs.transparent) return true;
  bool all_transparent = true;
  for (const Variant& variant : variants) {
    if (variant.attrs.display) return true;
    if (!variant.attrs.transparent) all_transparent = false;
  }
  return all_transparent;
}

bool Enum::has_backtrace() const {
  for (const Variant& variant : variants) {
    if (variant.backtrace_field()) return true;
  }
  return false;
}

}  // namespace quarvel
