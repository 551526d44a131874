// A quote-like builder: token templates are written as Rust text and read
// when they are emitted, with holes filled in.
//
//   static constexpr auto kImpl = QUARVEL_TEMPLATE(
//       "impl #impl_params ::core::fmt::Display for #type_ident #type_args { #body }");
//   quote(out, kImpl, Span::call_site(),
//         {{"impl_params", impl_params}, {"type_ident", ident}, {"type_args", args}, {"body", body}});
//
// `#name` is a hole; `#[` starts an attribute (a literal `#`). Identifiers,
// lifetimes (`'a`), punctuation and the three delimiters are supported. A
// punct is joint when the next character is punctuation too (so `::`, `->`,
// `=>` come out as compound operators).
//
// The text is scanned at every emission rather than at compile time: a
// template costs its program nothing but its characters, and a scan is a
// pass over a few hundred bytes next to the tokens it writes anyway. A
// malformed template (an unknown character, unbalanced delimiters) cannot
// stop the build, so `quote` reports one in its result and the unit tests
// run every template of the core through it; emitting one anyway writes
// balanced groups and drops what it cannot read.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "containers.h"
#include "syntax/token.h"

namespace quarvel {

struct Template {
  StringView text;
};

// A value for the hole `#name`, borrowed for the one call: a stream or a
// single token to copy, a value that writes itself (`to_tokens`), or a
// function that writes the tokens in place, either given with its first
// argument (`{"arms", display_arms, item}` calls `display_arms(item, out)`)
// or as a lambda taking a TokenStream&. A function writes straight into the
// template's output instead of building a stream of its own to be copied.
//
// Every form but the lambda shares its call path with all other uses of the
// same value type, so a hole costs the program no code of its own.
struct Hole {
  Hole(const char* name, const TokenStream& tokens)
      : name(name), name_size(length(name)), value(&tokens), emit(&append_stream) {}
  Hole(const char* name, const Token& token)
      : name(name), name_size(length(name)), value(&token), emit(&append_token) {}
  template <class T>
  requires requires(const T& v, TokenStream& out) { v.to_tokens(out); }
  Hole(const char* name, const T& value) : name(name), name_size(length(name)), value(&value), emit(&write_self<T>) {}
  template <class C>
  Hole(const char* name, void (*write)(const C&, TokenStream&), const std::type_identity_t<C>& context)
      : name(name),
        name_size(length(name)),
        value(&context),
        function(reinterpret_cast<void (*)()>(write)),
        emit(&call_with<C>) {}
  template <class F>
  requires requires(const F& f, TokenStream& out) { f(out); }
  Hole(const char* name, const F& f)
      : name(name),
        name_size(length(name)),
        value(&f),
        emit([](const Hole& h, TokenStream& out) { (*static_cast<const F*>(h.value))(out); }) {}

  static void append_stream(const Hole& h, TokenStream& out);
  static void append_token(const Hole& h, TokenStream& out);
  template <class T>
  static void write_self(const Hole& h, TokenStream& out) {
    static_cast<const T*>(h.value)->to_tokens(out);
  }
  // The function pointer is stored as a plain `void (*)()` and cast back to
  // its own type for the call.
  template <class C>
  static void call_with(const Hole& h, TokenStream& out) {
    reinterpret_cast<void (*)(const C&, TokenStream&)>(h.function)(*static_cast<const C*>(h.value), out);
  }

  // The length of the name, measured when the hole is made.
  static constexpr uint32_t length(const char* name) { return static_cast<uint32_t>(StringView(name).size()); }

  const char* name;  // NUL-terminated, a word (letters, digits, `_`) as `#name` spells it
  uint32_t name_size;
  const void* value;
  void (*function)() = nullptr;  // the function form only
  void (*emit)(const Hole& hole, TokenStream& out);
};

// An identifier that a hole places: `{"binding", Ident{"source", span}}`.
struct Ident {
  StringView text;
  Span span;
  void to_tokens(TokenStream& out) const;
};

// Emits the tokens of a template into `out`; every token and group the
// template spells out carries `span`, holes keep their own spans. A hole
// without a value emits nothing. Returns whether the template is well
// formed (known characters only, delimiters balanced and nested at most 64
// deep), which no caller needs to check once the unit tests have.
bool quote(TokenStream& out, Template t, Span span, std::initializer_list<Hole> holes = {});

}  // namespace quarvel

#define QUARVEL_TEMPLATE(text) (::quarvel::Template{text})
