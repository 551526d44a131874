#include "generics.h"

#include "syntax/quote.h"

namespace quarvel {

ParamsInScope::ParamsInScope(const TokenStream& ts, const Generics& generics) : ts_(&ts) {
  for (const GenericParam& param : generics.params) {
    if (param.kind == GenericParam::Kind::Type) type_param_names_.insert(ts[param.name].text);
  }
}

bool ParamsInScope::intersects(const Type& ty) const {
  if (type_param_names_.empty()) return false;  // the common case: nothing to look for
  bool found = false;
  crawl(ty, found);
  return found;
}

namespace {

bool is_bare_ident_path(const Type& ty) {
  return !ty.has_qself && !ty.leading_colon && segments(ty).size() == 1 &&
         segments(ty).front().args_kind == PathSegment::Args::None;
}

}  // namespace

// Only path types are looked into (also inside invisible groups), and inside
// them only the type arguments
// of angle-bracketed segments. A worklist stands in for recursion, so the
// depth of the type costs no stack.
void ParamsInScope::crawl(const Type& ty, bool& found) const {
  std::vector<const Type*> pending{&ty};
  while (!pending.empty()) {
    const Type& current = without_groups(*pending.back());
    pending.pop_back();
    if (current.kind != Type::Kind::Path) continue;
    if (is_bare_ident_path(current) && type_param_names_.contains((*ts_)[segments(current).front().ident].text)) {
      found = true;
    }
    for (const PathSegment& segment : segments(current)) {
      if (segment.args_kind != PathSegment::Args::AngleBracketed) continue;
      for (const GenericArgument& arg : arguments(segment)) {
        if (is_type(arg)) pending.push_back(&arg);
      }
    }
  }
}

namespace {

// Lifetimes first, then types and constants, each group in written order.
std::vector<const GenericParam*> params_in_impl_order(const Generics& generics) {
  std::vector<const GenericParam*> ordered;
  for (const GenericParam& param : generics.params) {
    if (param.kind == GenericParam::Kind::Lifetime) ordered.push_back(&param);
  }
  for (const GenericParam& param : generics.params) {
    if (param.kind != GenericParam::Kind::Lifetime) ordered.push_back(&param);
  }
  return ordered;
}

// The parameter's name as an argument: `'a`, `T` or `N`.
void append_param_name(const TokenStream& ts, const GenericParam& param, TokenStream& out) {
  out.push(ts[param.name]);
  if (param.kind == GenericParam::Kind::Lifetime && param.name + 1 < ts.size()) out.push(ts[param.name + 1]);
}

// `< #items >`, or nothing when there are no parameters.
TokenStream angle_list(const std::vector<TokenStream>& items) {
  TokenStream out;
  if (items.empty()) return out;
  TokenStream inner;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) inner.punct(',', Spacing::Alone, Span::call_site());
    inner.append(items[i]);
  }
  static constexpr auto kAngles = QUARVEL_TEMPLATE("< #inner >");
  quote(out, kAngles, Span::call_site(), {{"inner", inner}});
  return out;
}

}  // namespace

SplitGenerics split_for_impl(const TokenStream& ts, const Generics& generics) {
  std::vector<TokenStream> declarations;
  std::vector<TokenStream> names;
  for (const GenericParam* param : params_in_impl_order(generics)) {
    TokenStream declaration;
    declaration.append(ts, param->declaration);
    declarations.push_back(std::move(declaration));
    TokenStream name;
    append_param_name(ts, *param, name);
    names.push_back(std::move(name));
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
