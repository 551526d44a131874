
/*
 * Builds the small token pieces that the generated impls are assembled from: the pattern that
 * binds fields, whole `From` impls, and the predicates for inferred where clauses. Each writer
 * appends to the stream it is given, so a piece can be nested inside a larger template. One test,
 * whether a field's type is spelt as an `Option`, decides both the type that `From` accepts and
 * whether values are wrapped in `Some`, so the two stay in step. The bound helpers only collect
 * predicates; their caller turns them into a where clause.
 */
#include "containers.h"
#include "expand.h"
#include "prop.h"
#include "span.h"
#include "syntax/quote.h"

namespace quarvel {

// Recognizes `Option` by spelling alone: `Option<T>` and `std::option::Option<T>` both match on
// the last path segment, while an alias under another name does not. The result points into
// `written`, so it lives no longer than that type; null means not an `Option`.
const Type* type_parameter_of_option(const TokenStream& ts, const Type& written) {
  const Type& ty = without_groups(written);
  if (ty.kind != Type::Kind::Path || segments(ty).empty()) return nullptr;
  const PathSegment& last = segments(ty).back();
  if (last.ident >= ts.size() || !ts[last.ident].is_ident("Option")) return nullptr;
  // Exactly one argument in angle brackets, so a bare `Option` is treated as an ordinary type.
  if (last.args_kind != PathSegment::Args::AngleBracketed || arguments(last).size() != 1) return nullptr;
  const GenericArgument& arg = arguments(last).front();
  if (!is_type(arg)) return nullptr;
  return &arg;
}

// Strips one layer only: `Option<Option<T>>` gives `Option<T>`.
void unoptional_type(const TokenStream& ts, const Type& ty, TokenStream& out) {
  const Type* inner = type_parameter_of_option(ts, ty);
  out.append(ts, (inner ? *inner : ty).range);
}

// The adapter's `.as_display()` calls need this trait in scope; `as _` imports it without adding a
// name.
void use_as_display(bool uses_as_display, TokenStream& out) {
  static constexpr auto kUse = QUARVEL_TEMPLATE("use quarvel::__private::AsDisplay as _ ;");
  if (uses_as_display) quote(out, kUse, Span::call_site());
}

TokenStream field_type_tokens(const Field& field) {
  TokenStream out;
  if (field.tokens && field.ty) out.append(*field.tokens, field.ty->range);
  return out;
}

TokenStream trait_tokens(Trait t) {
  TokenStream out;
  trait_to_tokens(t, out);
  return out;
}

bool field_is_option(const Field& field) {
  return field.tokens && field.ty && type_parameter_of_option(*field.tokens, *field.ty) != nullptr;
}

// `{ a , b }` or `( _0 , _1 )`: one binding per field, at its member.
void fields_pat(const Vector<Field>& fields, TokenStream& out) {
  // With no fields the braces are used, since Rust accepts `Self { }` as a pattern for unit, tuple
  // and named structs alike.
  const bool tuple = !fields.empty() && !fields.front().member.is_named();
  const size_t group = out.open_group(tuple ? Delimiter::Parenthesis : Delimiter::Brace, Span::call_site());
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.punct(',', Spacing::Alone, Span::call_site());
    binding_of(fields[i].member, out);
  }
  out.close_group(group);
}

// `{ from: source, backtrace: ...capture()..., }`: the From field, wrapped in
// `Some` when it is optional, and the sibling that holds a backtrace, if any.
void from_initializer(const Field& from_field, const Field* backtrace_field, TokenStream& out) {
  static constexpr auto kSource = QUARVEL_TEMPLATE("#member : source ,");
  static constexpr auto kSomeSource = QUARVEL_TEMPLATE("#member : ::core::option::Option::Some ( source ) ,");
  // The conversion lets the field be a `Backtrace` or a type built from one, such as
  // `Arc<Backtrace>`.
  static constexpr auto kFromBacktrace =
      QUARVEL_TEMPLATE("#member : ::core::convert::From::from ( std::backtrace::Backtrace::capture ( ) ) ,");
  static constexpr auto kSomeBacktrace =
      QUARVEL_TEMPLATE("#member : ::core::option::Option::Some ( std::backtrace::Backtrace::capture ( ) ) ,");
  // Braces serve tuple types too, because Rust allows `Type { 0: source }`.
  const size_t body = out.open_group(Delimiter::Brace, Span::call_site());
  quote(out, field_is_option(from_field) ? kSomeSource : kSource, Span::call_site(), {{"member", from_field.member}});
  if (backtrace_field) {
    quote(out, field_is_option(*backtrace_field) ? kSomeBacktrace : kFromBacktrace, Span::call_site(),
          {{"member", backtrace_field->member}});
  }
  out.close_group(body);
}

namespace {

void from_body(const FromImpl& impl, TokenStream& out) { from_initializer(impl.from, impl.backtrace, out); }

}  // namespace

void from_impl(const FromImpl& impl, TokenStream& out) {
  static constexpr auto kStructFrom = QUARVEL_TEMPLATE(
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::convert::From < #from_type > for #type_ident #type_args #own_where { "
      "  #[allow(deprecated)] "
      "  fn from ( source : #from_type ) -> Self { "
      "    #type_ident #from_body "
      "  } "
      "}");
  static constexpr auto kVariantFrom = QUARVEL_TEMPLATE(
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::convert::From < #from_type > for #type_ident #type_args #own_where { "
      "  #[allow(deprecated)] "
      "  fn from ( source : #from_type ) -> Self { "
      "    #type_ident :: #variant_ident #from_body "
      "  } "
      "}");
  // The type converted from: the field's type, without the `Option` of an
  // optional field.
  TokenStream from_type;
  // Both pointers are followed unchecked, so the From field must carry its tokens and its type.
  unoptional_type(*impl.from.tokens, *impl.from.ty, from_type);
  // The struct template has no `variant_ident` hole; the type's name fills that entry so that a
  // null pointer is not followed.
  quote(out, impl.variant_ident ? kVariantFrom : kStructFrom, Span::call_site(),
        {{"impl_params", impl.split.impl_params},
         {"from_type", from_type},
         {"type_ident", impl.type_ident},
         {"type_args", impl.split.type_args},
         {"own_where", impl.split.own_where},
         {"variant_ident", impl.variant_ident ? *impl.variant_ident : impl.type_ident},
         {"from_body", from_body, impl}});
}

// For a source field `Option<E>` this records `E: Error + 'static`, as `source` returns a
// `'static` trait object. A transparent field only forwards to its own `source`, so plain `Error`
// is enough.
void insert_source_bound(const Attrs& attrs, const Vector<Field>& fields, InferredBounds& error_bounds) {
  static constexpr auto kErrorBound = QUARVEL_TEMPLATE("::core::error::Error");
  static constexpr auto kErrorStaticBound = QUARVEL_TEMPLATE("::core::error::Error + 'static");
  const bool transparent = attrs.transparent && !fields.empty();
  const Field* field = transparent ? &fields.front() : source_field(fields);
  // A type without type parameters needs no predicate: the compiler can check it directly.
  if (!field || !field->mentions_type_param) return;
  // The transparent field's type as written; the source's without its `Option`.
  TokenStream ty = transparent ? field_type_tokens(*field) : TokenStream();
  if (!transparent) unoptional_type(*field->tokens, *field->ty, ty);
  TokenStream bound;
  quote(bound, transparent ? kErrorBound : kErrorStaticBound, Span::call_site());
  error_bounds.insert(ty, bound);
}

// An index past the last field adds nothing. A generic field shown as both `{0}` and `{0:?}`
// arrives here once per trait.
void insert_display_bound(const Vector<Field>& fields, uint32_t index, Trait trait, InferredBounds& display_bounds) {
  if (index >= fields.size()) return;
  const Field& field = fields[index];
  if (field.mentions_type_param) display_bounds.insert(field_type_tokens(field), trait_tokens(trait));
}

// `Error` has `Debug` and `Display` as supertraits, and for a generic type those impls may hold
// only under conditions. Bounding `Self` carries the conditions over without spelling them out.
void insert_self_bounds(InferredBounds& error_bounds) {
  TokenStream self_type;
  self_type.ident("Self", Span::call_site());
  error_bounds.insert(self_type, trait_tokens(Trait::Debug));
  error_bounds.insert(self_type, trait_tokens(Trait::Display));
}

}  // namespace quarvel
