#include "generics.h"

#include "syntax/parser.h"
#include "syntax/quote.h"

namespace quarvel {

ParamsInScope::ParamsInScope(const TokenStream& ts, const Generics& generics) : ts_(&ts) {
  for (const GenericParam& param : generics.params) {
    if (param.kind == GenericParam::Kind::Type) type_param_names_.insert(ts[param.name].text);
  }
}

bool ParamsInScope::intersects(const Type& ty) const {
  if (type_param_names_.empty()) return false;  // the common case: nothing to look for
  return mentions(ty, 0);
}

namespace {

bool is_bare_ident_path(const Type& ty) {
  return !ty.has_qself && !ty.leading_colon && segments(ty).size() == 1 &&
         segments(ty).front().args_kind == PathSegment::Args::None;
}

}  // namespace

// Only path types are looked into (also inside invisible groups), and inside
// them only the type arguments of angle-bracketed segments. The parser never
// builds deeper types; stopping there keeps the recursion bounded even for a
// tree from elsewhere.
bool ParamsInScope::mentions(const Type& written, unsigned depth) const {
  if (depth > kMaxNesting) return false;
  const Type& ty = without_groups(written);
  if (ty.kind != Type::Kind::Path) return false;
  if (is_bare_ident_path(ty) && type_param_names_.contains((*ts_)[segments(ty).front().ident].text)) return true;
  for (const PathSegment& segment : segments(ty)) {
    if (segment.args_kind != PathSegment::Args::AngleBracketed) continue;
    for (const GenericArgument& arg : arguments(segment)) {
      if (is_type(arg) && mentions(arg, depth + 1)) return true;
    }
  }
  return false;
}

namespace {

// Appends the parameter's declaration and its name as an argument (`'a`,
// `T` or `N`), each after a comma unless it is the first.
void append_param(const TokenStream& ts, const GenericParam& param, TokenStream& declarations, TokenStream& names) {
  if (!names.empty()) {
    declarations.punct(',', Spacing::Alone, Span::call_site());
    names.punct(',', Spacing::Alone, Span::call_site());
  }
  declarations.append(ts, param.declaration);
  names.push(ts[param.name]);
  if (param.kind == GenericParam::Kind::Lifetime && param.name + 1 < ts.size()) names.push(ts[param.name + 1]);
}

// `< #inner >`, or nothing when there are no parameters.
TokenStream angle_list(const TokenStream& inner) {
  TokenStream out;
  if (inner.empty()) return out;
  static constexpr auto kAngles = QUARVEL_TEMPLATE("< #inner >");
  quote(out, kAngles, Span::call_site(), {{"inner", inner}});
  return out;
}

}  // namespace

SplitGenerics split_for_impl(const TokenStream& ts, const Generics& generics) {
  // Lifetimes first, then types and constants, each group in written order.
  TokenStream declarations;
  TokenStream names;
  for (const GenericParam& param : generics.params) {
    if (param.kind == GenericParam::Kind::Lifetime) append_param(ts, param, declarations, names);
  }
  for (const GenericParam& param : generics.params) {
    if (param.kind != GenericParam::Kind::Lifetime) append_param(ts, param, declarations, names);
  }
  SplitGenerics split;
  split.impl_params = angle_list(declarations);
  split.type_args = angle_list(names);
  if (generics.where_clause.present) split.own_where.append(ts, generics.where_clause.range);
  return split;
}

bool has_type_params(const Generics& generics) {
  for (const GenericParam& param : generics.params) {
    if (param.kind == GenericParam::Kind::Type) return true;
  }
  return false;
}

}  // namespace quarvel
