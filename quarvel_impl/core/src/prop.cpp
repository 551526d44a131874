/*
 * Decides which field of a list acts as source, From field or backtrace, and whether an enum as a
 * whole has a source, display or backtrace. The field lookups scan in list order and return a
 * pointer into the list, or null when nothing fits. For source and backtrace, an attribute on a
 * later field beats an earlier match by name or type, hence their two passes.
 */
#include "prop.h"
#include "containers.h"

#include "span.h"

namespace quarvel {

// Not `r#source`, and never a tuple field.
const Field* source_field(const Vector<Field>& fields) {
  for (const Field& field : fields) {
    if (field.attrs.from != nullptr || field.attrs.source != nullptr) return &field;
  }
  for (const Field& field : fields) {
    if (field.member.is_named() && field.member.ident.text == "source") return &field;
  }
  return nullptr;
}

const Field* FieldList::from_field() const {
  for (const Field& field : fields) {
    if (field.attrs.from != nullptr) return &field;
  }
  return nullptr;
}

const Field* FieldList::source_field() const { return quarvel::source_field(fields); }

// A field marked `#[backtrace]`, else one whose type is a `Backtrace`.
const Field* FieldList::backtrace_field() const {
  for (const Field& field : fields) {
    if (field.attrs.backtrace != nullptr) return &field;
  }
  for (const Field& field : fields) {
    if (field.is_backtrace()) return &field;
  }
  return nullptr;
}

const Field* FieldList::distinct_backtrace_field() const {
  const Field* backtrace = backtrace_field();
  const Field* from = from_field();
  // One field can hold both roles, say a `#[from]` field of type `Backtrace`; it is then not
  // reported as a separate one.
  if (backtrace && from && from->member == backtrace->member) return nullptr;
  return backtrace;
}

bool type_is_backtrace(const TokenStream& ts, const Type& written) {
  const Type& ty = without_groups(written);
  if (ty.kind != Type::Kind::Path || segments(ty).empty()) return false;
  const PathSegment& last = segments(ty).back();
  // Only the last segment counts: `std::backtrace::Backtrace` matches, `Backtrace<T>` does not.
  if (last.args_kind != PathSegment::Args::None || last.ident >= ts.size()) return false;
  return ts[last.ident].is_ident("Backtrace");
}

bool Field::is_backtrace() const { return tokens && ty && type_is_backtrace(*tokens, *ty); }

// The identifier of the `#[source]` (else `#[from]`) attribute, whose path is
// that one identifier; else the member's span.
Span Field::source_span() const {
  const Attribute* marker = attrs.source != nullptr ? attrs.source : attrs.from;
  if (tokens == nullptr || marker == nullptr) return member_span(member);
  if (marker->path.empty() || marker->path.begin >= tokens->size()) return Span::call_site();
  return (*tokens)[marker->path.begin].span;
}

bool Enum::has_source() const {
  for (const Variant& variant : variants) {
    // A transparent variant counts even when none of its fields is a source.
    if (variant.source_field() || variant.attrs.transparent) return true;
  }
  return false;
}

bool Enum::has_display() const {
  if (attrs.display || attrs.transparent) return true;
  // Without any display attribute, all variants must be transparent; an enum with no variants
  // passes too, as nothing clears the flag.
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
