#include "valid.h"
#include "containers.h"

#include "expand.h"
#include "prop.h"
#include "string_set.h"
#include "syntax/parser.h"
#include "syntax/printer.h"

namespace quarvel {
namespace {

// A `'` and the identifier `static`: the lifetime that lifetime_text spells
// `'static`, read without building its text.
bool is_static_lifetime(const TokenStream& ts, uint32_t tick) {
  return uint64_t{tick} + 1 < ts.size() && ts[tick].is_punct('\'') && ts[tick + 1].is_ident("static");
}

bool argument_has_non_static_lifetime(const TokenStream& ts, const GenericArgument& arg, unsigned depth) {
  if (arg.kind == GenericArgument::Kind::Lifetime) return !is_static_lifetime(ts, *arg.lifetime);
  // Constants, associated-type bindings and bounds are not examined.
  return is_type(arg) && contains_non_static_lifetime(ts, arg, depth + 1);
}

// How many fields a struct or variant with a `#[from]` field may have: a
// backtrace, marked or found by its type, may stand beside it.
size_t allowed_field_count(const Field& from, const Field* backtrace, bool has_backtrace_type) {
  if (backtrace != nullptr) return same_member(*backtrace, from) ? 1 : 2;
  return has_backtrace_type ? 2 : 1;
}

// The rules that a struct and a variant share. Under `transparent`, a field
// count other than one is reported spanning `count_range`, a `#[source]`
// field with `source_message`.
Status check_fields_of(const TokenStream& ts, const Attrs& attrs, const Vector<Field>& fields, TokenRange count_range,
                       const char* source_message) {
  QUARVEL_TRY(check_non_field_attrs(ts, attrs));
  if (attrs.transparent) {
    if (fields.size() != 1) {
      return CompileError::spanning(ts, count_range, "#[error(transparent)] requires exactly one field");
    }
    // The one field: `#[source]` on it is refused.
    const Field& field = fields.front();
    if (field.attrs.source != nullptr) return spanning_attribute(*field.tokens, *field.attrs.source, source_message);
  }
  QUARVEL_TRY(check_field_attrs(fields));
  for (const Field& field : fields) {
    if (field.attrs.display) {
      return spanning_attribute(
          *field.tokens, *field.attrs.display->attribute,
          "not expected here; the #[error(...)] attribute belongs on top of a struct or an enum variant");
    }
  }
  return Status::success();
}

// Fails when the From field of `variant` converts from a type text already in
// `seen`: the type that its `From` impl names, so an `Option<X>` field and an
// `X` field are both `From<X>`.
Status check_distinct_from_type(const Variant& variant, StringSet& seen) {
  const Field* from = variant.from_field();
  if (from == nullptr) return Status::success();
  const TokenStream& ts = *from->tokens;
  const Type* inner = type_parameter_of_option(ts, *from->ty);
  if (seen.insert(to_text(ts, (inner ? *inner : *from->ty).range))) return Status::success();
  return CompileError::spanning(ts, from->decl->range,
                                "cannot derive From because another variant has the same source type");
}

}  // namespace

bool same_member(const Field& a, const Field& b) { return a.member == b.member; }

bool contains_non_static_lifetime(const TokenStream& ts, const Type& written, unsigned depth) {
  // The parser never builds deeper types; stopping here keeps the recursion
  // bounded even for a tree from elsewhere.
  if (depth > kMaxNesting) return false;
  const Type& ty = without_groups(written);
  switch (ty.kind) {
    case Type::Kind::Path: {
      if (segments(ty).empty()) return false;
      const PathSegment& last = segments(ty).back();
      if (last.args_kind != PathSegment::Args::AngleBracketed) return false;
      for (const GenericArgument& arg : arguments(last)) {
        if (argument_has_non_static_lifetime(ts, arg, depth)) return true;
      }
      return false;
    }
    case Type::Kind::Reference:
      // Only the reference's own lifetime counts; the referenced type is not examined.
      return ty.lifetime.has_value() && !is_static_lifetime(ts, *ty.lifetime);
    default: return false;
  }
}

namespace {

// A helper attribute and the error it raises where it does not belong.
struct MarkerRule {
  const Attribute* Attrs::*marker;
  const char* message;
};

// Markers that belong on a field, checked in this order on a struct, an enum
// or a variant.
constexpr MarkerRule kFieldOnlyMarkers[] = {
    {&Attrs::from, "not expected here; the #[from] attribute belongs on a specific field"},
    {&Attrs::source, "not expected here; the #[source] attribute belongs on a specific field"},
    {&Attrs::backtrace, "not expected here; the #[backtrace] attribute belongs on a specific field"},
};

// Markers that a field may carry once among its siblings; the index is the
// marker's slot in check_field_attrs.
enum MarkerSlot : uint8_t { kFromSlot, kSourceSlot, kBacktraceSlot };
constexpr MarkerRule kOncePerFields[] = {
    {&Attrs::from, "duplicate #[from] attribute"},
    {&Attrs::source, "duplicate #[source] attribute"},
    {&Attrs::backtrace, "duplicate #[backtrace] attribute"},
};

}  // namespace

Status check_non_field_attrs(const TokenStream& ts, const Attrs& attrs) {
  for (const MarkerRule& rule : kFieldOnlyMarkers) {
    if (const Attribute* marker = attrs.*rule.marker) return spanning_attribute(ts, *marker, rule.message);
  }
  if (attrs.transparent && attrs.display) {
    return spanning_attribute(ts, *attrs.display->attribute,
                              "cannot have both #[error(transparent)] and a display attribute");
  }
  return Status::success();
}

Status check_field_attrs(const Vector<Field>& fields) {
  const Field* marked[array_size(kOncePerFields)] = {};
  bool has_backtrace_type = false;
  for (const Field& field : fields) {
    const TokenStream& ts = *field.tokens;
    for (size_t slot = 0; slot < array_size(kOncePerFields); ++slot) {
      const Attribute* marker = field.attrs.*kOncePerFields[slot].marker;
      if (marker == nullptr) continue;
      if (marked[slot] != nullptr) return spanning_attribute(ts, *marker, kOncePerFields[slot].message);
      marked[slot] = &field;
    }
    if (field.attrs.transparent) {
      return spanning_attribute(
          ts, *field.attrs.transparent->attribute,
          "#[error(transparent)] needs to go outside the enum or struct, not on an individual field");
    }
    if (field.is_backtrace()) has_backtrace_type = true;
  }

  const Field* from = marked[kFromSlot];
  const Field* source = marked[kSourceSlot];
  const Field* backtrace = marked[kBacktraceSlot];
  if (from != nullptr && source != nullptr && !same_member(*from, *source)) {
    return spanning_attribute(*from->tokens, *from->attrs.from,
                              "#[from] is only supported on the source field, not any other field");
  }
  if (from != nullptr && fields.size() > allowed_field_count(*from, backtrace, has_backtrace_type)) {
    return spanning_attribute(*from->tokens, *from->attrs.from,
                              "deriving From requires no fields other than source and backtrace");
  }
  const Field* source_or_from = source != nullptr ? source : from;
  if (source_or_from != nullptr && contains_non_static_lifetime(*source_or_from->tokens, *source_or_from->ty)) {
    return CompileError::spanning(*source_or_from->tokens, source_or_from->ty->range,
                                  "non-static lifetimes are not allowed in the source of an error, because "
                                  "std::error::Error requires the source is dyn Error + 'static");
  }
  return Status::success();
}

Status Variant::validate() const {
  return check_fields_of(*tokens, attrs, fields, decl->range, "transparent variant can't contain #[source]");
}

Status Struct::validate() const {
  const TokenRange count_range = attrs.transparent ? attrs.transparent->attribute->range : TokenRange{};
  return check_fields_of(tokens(), attrs, fields, count_range, "transparent error struct can't contain #[source]");
}

namespace {

// Every rule of one variant of an enum: its own, then whether it has the
// message that the enum's `Display` impl needs of it.
Status check_variant(const Variant& variant, bool needs_display) {
  QUARVEL_TRY(variant.validate());
  if (needs_display && !variant.attrs.display && !variant.attrs.transparent) {
    return CompileError::spanning(*variant.tokens, variant.decl->range, "missing #[error(\"...\")] display attribute");
  }
  return Status::success();
}

}  // namespace

Status Enum::validate() const {
  QUARVEL_TRY(check_non_field_attrs(tokens(), attrs));
  const bool needs_display = has_display();
  for (const Variant& variant : variants) QUARVEL_TRY(check_variant(variant, needs_display));
  StringSet from_types;
  for (const Variant& variant : variants) QUARVEL_TRY(check_distinct_from_type(variant, from_types));
  return Status::success();
}

Vector<uint32_t> variants_with_sound_from(const Enum& input) {
  const bool needs_display = input.has_display();
  StringSet from_types;
  Vector<uint32_t> sound;
  for (size_t i = 0; i < input.variants.size(); ++i) {
    const Variant& variant = input.variants[i];
    if (variant.from_field() == nullptr || !check_variant(variant, needs_display)) continue;
    if (!check_distinct_from_type(variant, from_types)) continue;
    sound.push_back(static_cast<uint32_t>(i));
  }
  return sound;
}

Status Input::validate() const { return kind == Kind::Struct ? struct_item.validate() : enum_item.validate(); }

}  // namespace quarvel
