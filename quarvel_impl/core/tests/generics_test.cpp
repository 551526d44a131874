/*
 * Checks how the generics of a parsed item are read: which field types mention a type parameter,
 * how the parameter list splits into the token runs an `impl` needs, and whether there are type
 * parameters at all. Each test parses a short declaration with ParsedSource and passes the parsed
 * generics, mostly with the token stream, to the function under test. Token results are compared
 * as source text, except where spans and origins matter.
 */
#include "generics.h"

#include <string>

#include "test_util.h"

namespace quarvel {
namespace {

using testing::ParsedSource;

// Whether the type of the only field of `struct S<generics> { f: <type> }`
// mentions one of the struct's type parameters.
bool mentions(const std::string& generics, const std::string& type) {
  // `generics` brings its own angle brackets, so an empty string gives a struct without
  // parameters: `struct S { f: T }`.
  ParsedSource p("struct S" + generics + " { f: " + type + " }");
  // The index below needs a field, and googletest's ASSERT macros cannot be used in a function
  // that returns a value, hence the explicit failure and return.
  if (p.decl.fields.fields.size() != 1) {
    ADD_FAILURE() << "no field in " << type;
    return false;
  }
  ParamsInScope scope(p.ts(), p.decl.generics);
  return scope.intersects(*p.decl.fields.fields[0].ty);
}

// A parameter counts only as a whole path of one segment without arguments: `T` matches, while
// `T::Assoc`, `::T` and `T<u8>` do not. References, pointers, arrays, tuples and trait objects end
// the search, even inside an argument as in `Vec<&T>`. In a qualified path the trait's arguments
// are searched but the self type is not, so `<X as Tr<T>>::Out` is true and `<T as Tr>::Out`
// false.
TEST(ParamsInScope, FindsParametersOnlyThroughPathsAndTheirTypeArguments) {
  struct Case {
    const char* type;
    bool mentions;
  };
  const Case cases[] = {
      {"T", true},
      {"Option<T>", true},
      {"Box<Vec<T>>", true},
      {"a::B<T>", true},
      {"::a::B<u8, T>", true},
      {"Vec::<T>", true},
      {"HashMap<String, Vec<Box<T>>>", true},
      {"<X as Tr<T>>::Out", true},
      {"Wrap<'a, T>", true},
      {"U", true},
      {"r#U", false},  // raw and plain identifiers are different names
      {"&T", false},
      {"&'a mut T", false},
      {"*const T", false},
      {"[T; 4]", false},
      {"[T]", false},
      {"(T, U)", false},
      {"(T)", false},
      {"Vec<&T>", false},
      {"T::Assoc", false},
      {"::T", false},
      {"self::T", false},
      {"T<u8>", false},
      {"<T as Tr>::Out", false},
      {"<T>::Out", false},
      {"Box<dyn Tr<T>>", false},
      {"dyn Tr<T>", false},
      {"impl Tr<T>", false},
      {"fn(T)", false},
      {"Box<dyn Fn(T)>", false},
      {"Fn(T) -> T", false},
      {"Iter<Item = T>", false},
      {"Iter<Item: T>", false},
      {"Arr<N>", false},  // a const parameter is not a type parameter
      {"Arr<{ N }>", false},
      {"Ref<'a>", false},
      {"m!(T)", false},
      {"String", false},
      {"t", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mentions("<'a, T, U: Clone, const N: usize>", c.type), c.mentions) << c.type;
  }
}

// The name `a` must not match the lifetime `'a`, and neither an attribute nor a default hides a
// type parameter.
TEST(ParamsInScope, LifetimeAndConstParametersAreNeverMentioned) {
  EXPECT_FALSE(mentions("<'a, const N: usize>", "N"));
  EXPECT_FALSE(mentions("<'a, const N: usize>", "a"));
  EXPECT_FALSE(mentions("", "T"));
  EXPECT_TRUE(mentions("<#[cfg(all())] T = String>", "T"));
}

TEST(ParamsInScope, DeeplyNestedTypes) {
  std::string type = "T";
  for (int i = 0; i < 200; ++i) type = "Box<" + type + ">";
  EXPECT_TRUE(mentions("<T>", type));
}

struct SplitCase {
  const char* decl;
  const char* impl_params;
  const char* type_args;
  const char* own_where;
};

// Rust allows no parameter defaults on an `impl`, so `const N: usize = 3` becomes `const N: usize`
// in impl_params and plain `N` in type_args. The where clause is copied as written, down to a
// trailing comma or a lone `where`, and `<>` gives the same empty results as no list.
TEST(SplitForImpl, KeepsBoundsAndDropsDefaults) {
  const SplitCase cases[] = {
      {"struct S;", "", "", ""},
      {"struct S<>;", "", "", ""},
      {"struct S<T>(T);", "<T>", "<T>", ""},
      {"struct S<T: Clone + 'static = String>(T);", "<T: Clone + 'static>", "<T>", ""},
      {"struct S<'a, 'b: 'a, T: ?Sized + 'a, const N: usize = 3>(&'a T);",
       "<'a, 'b: 'a, T: ?Sized + 'a, const N: usize>", "<'a, 'b, T, N>", ""},
      {"struct S<T>(T) where T: Clone;", "<T>", "<T>", "where T: Clone"},
      {"struct S<T> where T: Clone, { t: T }", "<T>", "<T>", "where T: Clone,"},
      {"enum E<T: Iterator<Item = u8>> where T::Item: Copy, T: Send { A(T) }", "<T: Iterator<Item = u8>>", "<T>",
       "where T::Item: Copy, T: Send"},
      {"struct S<#[cfg(all())] T>(T);", "< #[cfg(all())] T>", "<T>", ""},
      {"struct S<T> where { t: T }", "<T>", "<T>", "where"},
  };
  for (const SplitCase& c : cases) {
    ParsedSource p(c.decl);
    SplitGenerics split = split_for_impl(p.ts(), p.decl.generics);
    EXPECT_TOKENS(split.impl_params, c.impl_params) << c.decl;
    EXPECT_TOKENS(split.type_args, c.type_args) << c.decl;
    EXPECT_TOKENS(split.own_where, c.own_where) << c.decl;
  }
}

TEST(SplitForImpl, ReusesTheUsersTokens) {
  ParsedSource p("struct S<'a, T: Clone>(&'a T) where T: Copy;");
  SplitGenerics split = split_for_impl(p.ts(), p.decl.generics);
  // `< ' a , T : Clone >`: the copied tokens keep their spans and origins.
  const Token& t = split.impl_params[4];
  ASSERT_TRUE(t.is_ident("T"));
  EXPECT_FALSE(t.span.is_call_site());
  EXPECT_EQ(t.origin, t.span.input_index());
  // The opening `<` is made for the result rather than copied, so it carries the call site span.
  EXPECT_TRUE(split.impl_params[0].span.is_call_site());
  // `'a` in the arguments is still one lifetime: a joint tick and its name.
  EXPECT_TRUE(split.type_args[1].is_punct('\''));
  EXPECT_TRUE(split.type_args[1].is_joint());
  EXPECT_TRUE(split.type_args[2].is_ident("a"));
  EXPECT_FALSE(split.own_where[0].span.is_call_site());
}

TEST(HasTypeParams, CountsOnlyTypeParameters) {
  const std::pair<const char*, bool> cases[] = {
      {"struct S;", false},
      {"struct S<'a>(&'a u8);", false},
      {"struct S<const N: usize>;", false},
      {"struct S<'a, T>(&'a T);", true},
  };
  for (const auto& [decl, expected] : cases) {
    ParsedSource p(decl);
    EXPECT_EQ(has_type_params(p.decl.generics), expected) << decl;
  }
}

}  // namespace
}  // namespace quarvel
