/*
 * Builds the model of a declaration from one line of source and checks it against the parse it
 * came from. ParsedSource lexes and parses the text, read_input turns its declaration into an
 * Input, and the assertions then compare pointers and token spans with those of the same
 * ParsedSource. The model points into that declaration and its tokens, so the ParsedSource has to
 * outlive it. The later tests build Member values by hand and check their equality, span and
 * written tokens.
 */
#include "ast.h"

#include <string>
#include <vector>

#include "span.h"
#include "test_util.h"

namespace quarvel {
namespace {

// The model of a declaration, or the error that building it raised.
Result<Input> read_input(const ParsedDecl& decl) {
  Input input;
  Status read = Input::from_parsed(decl, input);
  if (!read) return std::move(read).take_error();
  return input;
}

using testing::ParsedSource;

// The index of the n-th token (0-based) whose text is `text`.
uint32_t index_of(const TokenStream& ts, std::string_view text, int nth = 0) {
  for (uint32_t i = 0; i < ts.size(); ++i) {
    // The right side of `&&` runs on a text match alone, so `nth` counts matches and not tokens.
    // With nth = 1 the first match lowers it to 0 and the second match is returned.
    if (ts[i].text == text && nth-- == 0) return i;
  }
  // ADD_FAILURE is not fatal, so the test goes on with the first token in place of the missing
  // one.
  ADD_FAILURE() << "no token " << text;
  return 0;
}

Span span_of(const TokenStream& ts, std::string_view text, int nth = 0) { return ts[index_of(ts, text, nth)].span; }

// Both helpers return references into the Result, so it must stay in scope while they are used,
// and callers assert ok() before they dereference it.
const Struct& as_struct(const Result<Input>& input) { return input->struct_item; }
const Enum& as_enum(const Result<Input>& input) { return input->enum_item; }

TEST(InputModel, StructsWithoutFields) {
  // The four spellings of a struct without fields, including a where clause before the semicolon,
  // must all give an empty field list.
  for (const char* text : {"struct S;", "struct S {}", "struct S();", "pub(crate) struct S<T> where T: Copy;"}) {
    ParsedSource p(text);
    Result<Input> input = read_input(p.decl);
    ASSERT_TRUE(input.ok()) << text;
    const Struct& s = as_struct(input);
    EXPECT_TRUE(s.fields.empty()) << text;
    EXPECT_TRUE(s.ident.is_ident("S"));
    EXPECT_EQ(s.ident.span, span_of(p.ts(), "S"));
    // Equal addresses show that the model refers to the parsed declaration and its generics and
    // holds no copies of them.
    EXPECT_EQ(s.decl, &p.decl);
    EXPECT_EQ(s.generics, &p.decl.generics);
  }
}

TEST(InputModel, FieldsBorrowFromTheDeclaration) {
  ParsedSource p("struct S<T> { #[source] pub inner: T, r#type: ::std::vec::Vec<u8> }");
  Result<Input> input = read_input(p.decl);
  ASSERT_TRUE(input.ok());
  const Struct& s = as_struct(input);
  ASSERT_EQ(s.fields.size(), 2u);
  const Field& inner = s.fields[0];
  EXPECT_EQ(inner.decl, &p.decl.fields.fields[0]);
  // The type is compared by its place in the token stream, which means something only together
  // with the `tokens` pointer checked next.
  EXPECT_EQ(inner.ty, p.decl.fields.fields[0].ty);
  EXPECT_EQ(inner.tokens, &p.ts());
  EXPECT_EQ(inner.attrs.source, &p.decl.fields.fields[0].attrs[0]);
  EXPECT_TRUE(inner.member.is_named());
  EXPECT_EQ(inner.member.ident.text, "inner");
  EXPECT_EQ(member_span(inner.member), span_of(p.ts(), "inner"));
  EXPECT_TRUE(inner.mentions_type_param);
  // The raw prefix stays in the member's text, so the name can be written back as `r#type` and is
  // still a valid identifier.
  EXPECT_EQ(s.fields[1].member.ident.text, "r#type");
  EXPECT_FALSE(s.fields[1].mentions_type_param);
}

TEST(InputModel, TupleStructPositionsCarryTheItemSpan) {
  struct Case {
    const char* text;
    const char* span_token;  // nullptr: the call site
  };
  // A position has no token of its own and borrows a span from the item's attributes: the display
  // literal first, then the `transparent` keyword, then the call site. The fourth case shows that
  // the literal wins though it is written second, and the last that `#[source]` supplies no span.
  const Case cases[] = {
      {"struct S(A, B);", nullptr},
      {"#[error(\"boom\")] struct S(A, B);", "\"boom\""},
      {"#[error(transparent)] struct S(A, B);", "transparent"},
      {"#[error(transparent)] #[error(\"both\")] struct S(A, B);", "\"both\""},
      {"#[source] struct S(A, B);", nullptr},
  };
  for (const Case& c : cases) {
    ParsedSource p(c.text);
    Result<Input> input = read_input(p.decl);
    ASSERT_TRUE(input.ok()) << c.text;
    const Struct& s = as_struct(input);
    ASSERT_EQ(s.fields.size(), 2u);
    const Span expected = c.span_token ? span_of(p.ts(), c.span_token) : Span::call_site();
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_FALSE(s.fields[i].member.is_named());
      EXPECT_EQ(s.fields[i].member.index, i);
      EXPECT_EQ(member_span(s.fields[i].member), expected) << c.text;
    }
  }
}

// The span of the `transparent` keyword of `#[error(transparent)]`.
Span keyword_span(const TokenStream& ts, const Attribute& attr) { return ts[attr.pound + 4].span; }

// What each variant ends up with: the display (by its literal), the
// transparent marker (its own or the enum's), and the span of its position.
TEST(InputModel, VariantsInheritTheEnumDisplayOrTransparent) {
  // Tells which attribute the variant's transparent marker must point to: the variant's own, the
  // enum's, or none at all.
  enum class From { None, Own, Enum };
  struct Expect {
    const char* display;  // literal text of the display, nullptr for none
    From transparent;
    const char* position;  // token whose span the position gets, nullptr: call site
    int nth;               // which occurrence of that token
  };
  struct Case {
    const char* text;
    std::vector<Expect> variants;
  };
  // A variant's own attributes place its positions before inherited ones do. In the second input C
  // inherits the display "e", yet its position sits on its own `transparent`. In the third, A
  // takes the enum's keyword, which is occurrence 0, and C its own, which is occurrence 1.
  const Case cases[] = {
      {"enum E { A(u8), #[error(\"a\")] B(u8), #[error(transparent)] C(u8) }",
       {{nullptr, From::None, nullptr, 0}, {"\"a\"", From::None, "\"a\"", 0}, {nullptr, From::Own, "transparent", 0}}},
      {"#[error(\"e\")] enum E { A(u8), #[error(\"a\")] B(u8), #[error(transparent)] C(u8) }",
       {{"\"e\"", From::None, "\"e\"", 0}, {"\"a\"", From::None, "\"a\"", 0}, {"\"e\"", From::Own, "transparent", 0}}},
      {"#[error(transparent)] enum E { A(u8), #[error(\"a\")] B(u8), #[error(transparent)] C(u8) }",
       {{nullptr, From::Enum, "transparent", 0},
        {"\"a\"", From::None, "\"a\"", 0},
        {nullptr, From::Own, "transparent", 1}}},
      // The enum's display wins over its transparent in every variant.
      {"#[error(transparent)] #[error(\"e\")] enum E { A(u8), #[error(transparent)] C(u8) }",
       {{"\"e\"", From::None, "\"e\"", 0}, {"\"e\"", From::Own, "transparent", 1}}},
      // A variant's own display keeps the enum's transparent away.
      {"#[error(transparent)] enum E { #[error(\"a\")] A(u8) }", {{"\"a\"", From::None, "\"a\"", 0}}},
  };
  for (const Case& c : cases) {
    ParsedSource p(c.text);
    Result<Input> input = read_input(p.decl);
    ASSERT_TRUE(input.ok()) << c.text << ": " << input.error().message();
    const Enum& e = as_enum(input);
    ASSERT_EQ(e.variants.size(), c.variants.size()) << c.text;
    for (size_t i = 0; i < c.variants.size(); ++i) {
      const Variant& v = e.variants[i];
      const Expect& x = c.variants[i];
      SCOPED_TRACE(std::string(c.text) + " variant " + v.ident.text);
      EXPECT_EQ(v.decl, &p.decl.variants[i]);
      // The parsed variant stores its name as a token index, while the model holds a token, so the
      // spans are compared.
      EXPECT_EQ(v.ident.span, p.ts()[p.decl.variants[i].ident].span);
      // This check is fatal because the next line dereferences the optional whenever a display is
      // expected.
      ASSERT_EQ(v.attrs.display.has_value(), x.display != nullptr);
      if (x.display) EXPECT_EQ(v.attrs.display->format.span, span_of(p.ts(), x.display));
      ASSERT_EQ(v.attrs.transparent.has_value(), x.transparent != From::None);
      if (x.transparent != From::None) {
        // Index 0 is enough because every row that expects a marker writes `#[error(transparent)]`
        // as the first attribute of its owner.
        const Attribute& expected = x.transparent == From::Own ? p.decl.variants[i].attrs[0] : p.decl.attrs[0];
        EXPECT_EQ(v.attrs.transparent->attribute, &expected);
        // `pound` is the index of the `#`. Counting `#`, `[`, `error`, `(` from 0 puts the keyword
        // at pound + 4, since a group's contents directly follow its opening token.
        EXPECT_EQ(v.attrs.transparent->keyword_span, keyword_span(p.ts(), expected));
      }
      const Span position = x.position ? span_of(p.ts(), x.position, x.nth) : Span::call_site();
      ASSERT_EQ(v.fields.size(), 1u);
      EXPECT_EQ(member_span(v.fields[0].member), position);
    }
  }
}

// Building the model leaves the format string alone: `{0}` stays in the literal, no argument is
// added for it and no use is recorded.
TEST(InputModel, EnumKeepsItsOwnAttributesAsWritten) {
  ParsedSource p("#[error(\"e {0}\")] enum E { A(u8), B { x: u8 } }");
  Result<Input> input = read_input(p.decl);
  ASSERT_TRUE(input.ok());
  const Enum& e = as_enum(input);
  ASSERT_TRUE(e.attrs.display.has_value());
  EXPECT_EQ(e.attrs.display->format.text, "\"e {0}\"");
  EXPECT_TRUE(e.attrs.display->args.empty());
  EXPECT_FALSE(e.attrs.display->needs_format_args);
  EXPECT_TRUE(e.attrs.display->bound_uses.empty());
  // Each variant holds its own copy, all from the same attribute.
  for (const Variant& v : e.variants) {
    ASSERT_TRUE(v.attrs.display.has_value());
    EXPECT_EQ(v.attrs.display->attribute, &p.decl.attrs[0]);
  }
  EXPECT_TRUE(e.variants[1].fields[0].member.is_named());
}

// An enum without variants is accepted, and so is a display that no variant can inherit.
TEST(InputModel, EmptyEnum) {
  ParsedSource p("#[error(\"never\")] enum Never {}");
  Result<Input> input = read_input(p.decl);
  ASSERT_TRUE(input.ok());
  EXPECT_TRUE(as_enum(input).variants.empty());
  EXPECT_TRUE(as_enum(input).ident.is_ident("Never"));
}

TEST(InputModel, FieldsOfGenericEnumsKnowWhetherTheyMentionAParameter) {
  ParsedSource p("enum E<'a, T> { A(Vec<T>), B(&'a T), C { t: T, n: u8 } }");
  Result<Input> input = read_input(p.decl);
  ASSERT_TRUE(input.ok());
  const Enum& e = as_enum(input);
  // The flag is more than a search for the parameter's name: `Vec<T>` and plain `T` set it, while
  // `&'a T` leaves it false although it names T.
  EXPECT_TRUE(e.variants[0].fields[0].mentions_type_param);
  EXPECT_FALSE(e.variants[1].fields[0].mentions_type_param);
  EXPECT_TRUE(e.variants[2].fields[0].mentions_type_param);
  EXPECT_FALSE(e.variants[2].fields[1].mentions_type_param);
}

TEST(InputModel, UnionIsRejectedOverTheWholeDeclaration) {
  ParsedSource p("#[repr(C)] pub union U { a: u8, #[source] b: u16 }");
  Result<Input> input = read_input(p.decl);
  ASSERT_FALSE(input.ok());
  const CompileError& error = input.error();
  ASSERT_EQ(error.entries().size(), 1u);
  EXPECT_EQ(error.message(), "union as errors are not supported");
  // The error starts at the first token of the declaration, attributes included, and not at the
  // `union` keyword.
  EXPECT_EQ(error.entries()[0].start_span, p.ts()[0].span);  // `#` of `#[repr(C)]`
  // last_tree gives the index of the last top-level tree, here the brace group, and not of the
  // last token inside it.
  const uint32_t body = last_tree(p.ts(), p.ts().whole());
  EXPECT_TRUE(p.ts()[body].is_group(Delimiter::Brace));
  EXPECT_EQ(error.entries()[0].end_span, p.ts()[body].span);
}

// The first malformed attribute in model order is the one reported.
TEST(InputModel, ReportsOnlyTheFirstErrorInModelOrder) {
  struct Case {
    const char* text;
    const char* marker;  // the offending list's opening delimiter is in `#[source(<marker>)]`
  };
  // Model order is the item's attributes, then for each variant its own attributes followed by
  // those of its fields. So in the fifth case the third field of B is reported ahead of its fourth
  // field and ahead of the attribute on C.
  const Case cases[] = {
      {"#[source(item)] struct S { #[source(field)] a: u8 }", "item"},
      {"struct S { a: u8, #[source(first)] b: u8, #[source(second)] c: u8 }", "first"},
      {"#[source(item)] enum E { #[source(variant)] A(#[source(field)] u8) }", "item"},
      {"enum E { #[source(variant)] A(#[source(field)] u8) }", "variant"},
      {"enum E { A(u8), B(u8, u8, #[source(third)] u8, #[source(fourth)] u8), #[source(later)] C }", "third"},
      {"enum E { A(#[source(early)] u8), #[source(later)] B }", "early"},
  };
  for (const Case& c : cases) {
    ParsedSource p(c.text);
    Result<Input> input = read_input(p.decl);
    ASSERT_FALSE(input.ok()) << c.text;
    EXPECT_EQ(input.error().message(), "unexpected token in attribute");
    // The marker is the first token inside the list, so the token just before it is the group,
    // whose open_span is the delimiter.
    const uint32_t group = index_of(p.ts(), c.marker) - 1;
    EXPECT_EQ(input.error().entries()[0].start_span, p.ts()[group].open_span) << c.text;
  }
}

TEST(Member, EqualityIgnoresSpans) {
  Member a;
  a.kind = Member::Kind::Named;
  a.ident.text = "path";
  a.ident.span = Span::of_input(1);
  Member b = a;
  b.ident.span = Span::of_input(9);
  EXPECT_TRUE(a == b);
  b.ident.text = "other";
  EXPECT_FALSE(a == b);

  Member zero;
  zero.kind = Member::Kind::Unnamed;
  zero.index = 0;
  zero.span = Span::of_input(3);
  Member zero_elsewhere = zero;
  zero_elsewhere.span = Span::call_site();
  EXPECT_TRUE(zero == zero_elsewhere);
  Member one = zero;
  one.index = 1;
  EXPECT_FALSE(zero == one);

  // A name never equals a position, even one spelled the same.
  Member named_zero = a;
  // The kinds differ here, so the name `0` and the index 0 must compare unequal.
  named_zero.ident.text = "0";
  EXPECT_FALSE(named_zero == zero);
}

TEST(Member, TokensAndSpan) {
  Member named;
  named.kind = Member::Kind::Named;
  named.ident.kind = TokenKind::Ident;
  named.ident.text = "cause";
  named.ident.span = Span::of_input(4);
  named.span = Span::of_input(8);  // not used for a name
  EXPECT_EQ(member_span(named), Span::of_input(4));
  TokenStream out;
  named.to_tokens(out);
  EXPECT_TOKENS(out, "cause");
  EXPECT_EQ(out[0].span, Span::of_input(4));

  Member position;
  position.kind = Member::Kind::Unnamed;
  position.index = 12;
  position.span = Span::of_input(6);
  EXPECT_EQ(member_span(position), Span::of_input(6));
  TokenStream pos_out;
  // The index is written as a single unsuffixed literal, 12 as `12`, and carries the position's
  // own span.
  position.to_tokens(pos_out);
  ASSERT_EQ(pos_out.size(), 1u);
  EXPECT_TRUE(pos_out[0].is_literal());
  EXPECT_EQ(pos_out[0].text, "12");
  EXPECT_EQ(pos_out[0].span, Span::of_input(6));
}

}  // namespace
}  // namespace quarvel
