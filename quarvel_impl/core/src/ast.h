// The input model: the records every later stage reads, built from the
// parsed declaration and borrowing from it.
#pragma once

#include <cstdint>

#include "attr.h"
#include "compile_error.h"
#include "containers.h"
#include "span.h"
#include "syntax/tree.h"

namespace quarvel {

struct Field {
  const TokenStream* tokens = nullptr;  // the stream `decl` and `ty` index into
  const FieldDecl* decl = nullptr;
  Attrs attrs;
  Member member;
  const Type* ty = nullptr;
  bool mentions_type_param = false;

  // Field roles (prop.cpp).
  bool is_backtrace() const;
  Span source_span() const;
};

// The fields of a struct or of a variant, and the roles they play.
struct FieldList {
  Vector<Field> fields;

  // Field roles (prop.cpp).
  const Field* from_field() const;
  const Field* source_field() const;
  const Field* backtrace_field() const;
  // The backtrace field unless it is the From field itself.
  const Field* distinct_backtrace_field() const;
};

struct Variant : FieldList {
  const TokenStream* tokens = nullptr;  // the stream `decl` indexes into
  const VariantDecl* decl = nullptr;
  Attrs attrs;
  Token ident;

  // Validation (valid.cpp).
  Status validate() const;
};

struct Struct : FieldList {
  const ParsedDecl* decl = nullptr;
  Attrs attrs;
  Token ident;
  const Generics* generics = nullptr;

  const TokenStream& tokens() const { return *decl->tokens; }
  // Validation (valid.cpp).
  Status validate() const;
};

struct Enum {
  const ParsedDecl* decl = nullptr;
  Attrs attrs;
  Token ident;
  const Generics* generics = nullptr;
  Vector<Variant> variants;

  const TokenStream& tokens() const { return *decl->tokens; }

  // Field roles (prop.cpp).
  bool has_source() const;
  bool has_display() const;
  bool has_backtrace() const;
  // Validation (valid.cpp).
  Status validate() const;
};

// The derive's input: a struct or an enum (the other member stays empty).
struct Input {
  enum class Kind : uint8_t { Struct, Enum };
  Kind kind = Kind::Struct;
  Struct struct_item;
  Enum enum_item;

  // Reads the declaration's helper attributes and fields into `input`, a
  // fresh record; the first malformed attribute fails.
  static Status from_parsed(const ParsedDecl& node, Input& input);
  // Validation (valid.cpp).
  Status validate() const;
};

}  // namespace quarvel
