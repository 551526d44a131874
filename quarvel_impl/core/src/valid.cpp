#include "valid.h"

#include <string>

#include "expand.h"
#include "prop.h"
#include "string_set.h"
#include "syntax/parser.h"
#include "syntax/printer.h"

namespace quarvel {
namespace {

// An error spanning one whole attribute, from its `#` to its bracket group,
// as the slot a failed Status or Result holds.
ErrorSlot at_attribute(const TokenStream& ts, const Attribute& attr, std::string message) {
  return ErrorSlot(CompileError::spanning(ts, attr.range, std::move(message)));
}

// The first field carrying `#[source]`, or nullptr.
const Field* first_with_source_attr(const std::vector<Field>& fields) {
  for (const Field& field : fields) {
    if (field.attrs.source != nullptr) return &field;
  }
  return nullptr;
}

bool is_static_lifetime(const TokenStream& ts, uint32_t tick) { return lifetime_text(ts, tick) == "'static"; }

bool contains_non_static_lifetime_at(const TokenStream& ts, const Type& written, unsigned depth);

bool argument_has_non_static_lifetime(const TokenStream& ts, const GenericArgument& arg, unsigned depth) {
  if (arg.kind == GenericArgument::Kind::Lifetime) return !is_static_lifetime(ts, *arg.lifetime);
  // Constants, associated-type bindings and bounds are not examined.
  return is_type(arg) && contains_non_static_lifetime_at(ts, arg, depth + 1);
}

bool contains_non_static_lifetime_at(const TokenStream& ts, const Type& written, unsigned depth) {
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

// Rule 7 of the field walk: how many fields a struct or variant with a
// `#[from]` field may have.
size_t allowed_field_count(const Field& from, const Field* backtrace, bool has_backtrace) {
  if (backtrace != nullptr) return same_member(*backtrace, from) ? 1 : 2;
  return has_backtrace ? 2 : 1;
}

// Both a struct and a transparent-marked variant reject a `#[source]` field
// under `transparent`; only the message differs.
Status check_no_source_attr(const std::vector<Field>& fields, const char* message) {
  const Field* source = first_with_source_attr(fields);
  if (source == nullptr) return Status::success();
  return at_attribute(*source->tokens, *source->attrs.source, message);
}

Status validate_each_field(const std::vector<Field>& fields) {
  for (const Field& field : fields) QUARVEL_TRY(field.validate());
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

bool contains_non_static_lifetime(const TokenStream& ts, const Type& ty) {
  return contains_non_static_lifetime_at(ts, ty, 0);
}

Status check_non_field_attrs(const TokenStream& ts, const Attrs& attrs) {
  if (attrs.from != nullptr) {
    return at_attribute(ts, *attrs.from, "not expected here; the #[from] attribute belongs on a specific field");
  }
  if (attrs.source != nullptr) {
    return at_attribute(ts, *attrs.source, "not expected here; the #[source] attribute belongs on a specific field");
  }
  if (attrs.backtrace != nullptr) {
    return at_attribute(ts, *attrs.backtrace,
                        "not expected here; the #[backtrace] attribute belongs on a specific field");
  }
  if (attrs.transparent && attrs.display) {
    return at_attribute(ts, *attrs.display->attribute,
                        "cannot have both #[error(transparent)] and a display attribute");
  }
  return Status::success();
}

Status check_field_attrs(const std::vector<Field>& fields) {
  const Field* from = nullptr;
  const Field* source = nullptr;
  const Field* backtrace = nullptr;
  bool has_backtrace = false;
  for (const Field& field : fields) {
    const TokenStream& ts = *field.tokens;
    if (field.attrs.from != nullptr) {
      if (from != nullptr) return at_attribute(ts, *field.attrs.from, "duplicate #[from] attribute");
      from = &field;
    }
    if (field.attrs.source != nullptr) {
      if (source != nullptr) return at_attribute(ts, *field.attrs.source, "duplicate #[source] attribute");
      source = &field;
    }
    if (field.attrs.backtrace != nullptr) {
      if (backtrace != nullptr) return at_attribute(ts, *field.attrs.backtrace, "duplicate #[backtrace] attribute");
      backtrace = &field;
      has_backtrace = true;
    }
    if (field.attrs.transparent) {
      return at_attribute(ts, *field.attrs.transparent->attribute,
                          "#[error(transparent)] needs to go outside the enum or struct, not on an individual field");
    }
    if (field.is_backtrace()) has_backtrace = true;
  }

  if (from != nullptr && source != nullptr && !same_member(*from, *source)) {
    return at_attribute(*from->tokens, *from->attrs.from,
                        "#[from] is only supported on the source field, not any other field");
  }
  if (from != nullptr && fields.size() > allowed_field_count(*from, backtrace, has_backtrace)) {
    return at_attribute(*from->tokens, *from->attrs.from,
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

Status Field::validate() const {
  if (attrs.display) {
    return at_attribute(*tokens, *attrs.display->attribute,
                        "not expected here; the #[error(...)] attribute belongs on top of a struct or an enum variant");
  }
  return Status::success();
}

Status Variant::validate() const {
  QUARVEL_TRY(check_non_field_attrs(*tokens, attrs));
  if (attrs.transparent) {
    if (fields.size() != 1) {
      return CompileError::spanning(*tokens, decl->range, "#[error(transparent)] requires exactly one field");
    }
    QUARVEL_TRY(check_no_source_attr(fields, "transparent variant can't contain #[source]"));
  }
  QUARVEL_TRY(check_field_attrs(fields));
  return validate_each_field(fields);
}

Status Struct::validate() const {
  const TokenStream& ts = tokens();
  QUARVEL_TRY(check_non_field_attrs(ts, attrs));
  if (attrs.transparent) {
    if (fields.size() != 1) {
      return at_attribute(ts, *attrs.transparent->attribute, "#[error(transparent)] requires exactly one field");
    }
    QUARVEL_TRY(check_no_source_attr(fields, "transparent error struct can't contain #[source]"));
  }
  QUARVEL_TRY(check_field_attrs(fields));
  return validate_each_field(fields);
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

std::vector<const Variant*> variants_with_sound_from(const Enum& input) {
  std::vector<const Variant*> sound;
  const bool needs_display = input.has_display();
  StringSet from_types;
  for (const Variant& variant : input.variants) {
    if (variant.from_field() == nullptr || !check_variant(variant, needs_display)) continue;
    if (check_distinct_from_type(variant, from_types)) sound.push_back(&variant);
  }
  return sound;
}

Status Input::validate() const { return kind == Kind::Struct ? struct_item.validate() : enum_item.validate(); }

}  // namespace quarvel
