#include "fmt.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "syntax/literal.h"
#include "syntax/printer.h"
#include "test_util.h"

namespace quarvel {
namespace {

using Uses = Vector<Pair<uint32_t, Trait>>;

// The display's field uses as (field position, trait).
Uses uses_of(const Display& d) {
  Uses uses;
  for (uint32_t use : d.bound_uses) uses.emplace_back(use_position(use), use_trait(use));
  return uses;
}

// Fields written as "a b r#type" (named) or "#3" (three tuple fields).
Vector<Field> fields_of(std::string_view spec) {
  Vector<Field> fields;
  if (!spec.empty() && spec[0] == '#') {
    int count = std::stoi(std::string(spec.substr(1)));
    for (int i = 0; i < count; ++i) {
      Field f;
      f.member.kind = Member::Kind::Unnamed;
      f.member.index = static_cast<uint32_t>(i);
      fields.push_back(f);
    }
    return fields;
  }
  while (!spec.empty()) {
    size_t space = spec.find(' ');
    std::string_view name = spec.substr(0, space);
    Field f;
    f.member.ident.kind = TokenKind::Ident;
    f.member.ident.text = name;
    fields.push_back(f);
    spec = space == std::string_view::npos ? std::string_view() : spec.substr(space + 1);
  }
  return fields;
}

// A display as the attribute parser leaves it: `text` is the inside of
// `#[error(...)]`, starting with the format literal.
Display display_of(std::string_view text) {
  TokenStream ts = testing::tokens(text);
  Display d;
  d.format = ts[0];
  d.args.append(ts, TokenRange{1, static_cast<uint32_t>(ts.size())});
  d.needs_format_args = !d.args.empty();
  return d;
}

std::string value_of(const Display& d) { return string_literal_value(d.format.text).value_or("<not a string>"); }

struct ExpandCase {
  const char* fields;
  const char* input;
  const char* format;  // expected value of the rewritten literal
  const char* args;    // expected argument tokens
  Uses uses;
  bool as_display;
  bool needs_format_args;
};

class Expand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, RewritesFormatAndArguments) {
  const ExpandCase& c = GetParam();
  Display d = display_of(c.input);
  expand_shorthand(d, fields_of(c.fields));
  EXPECT_EQ(value_of(d), c.format);
  EXPECT_TOKENS(d.args, c.args);
  EXPECT_EQ(uses_of(d), c.uses);
  EXPECT_EQ(d.uses_as_display, c.as_display);
  EXPECT_EQ(d.needs_format_args, c.needs_format_args);
}

using T = Trait;

INSTANTIATE_TEST_SUITE_P(
    Cases, Expand,
    ::testing::Values(
        ExpandCase{"x", R"("plain text")", "plain text", "", {}, false, false},
        ExpandCase{"x", R"("closing } only")", "closing } only", "", {}, false, true},
        ExpandCase{"x", R"("{{x}}")", "{{x}}", "", {}, false, true},
        ExpandCase{"x", R"("{} {:?}", a, b)", "{} {:?}", ", a, b", {}, false, true},
        ExpandCase{"#1", R"("{0}")", "{_0}", ", _0 = _0.as_display()", {{0, T::Display}}, true, true},
        ExpandCase{"#1", R"("{0:?}")", "{_0:?}", ", _0 = _0", {{0, T::Debug}}, false, true},
        ExpandCase{"#1", R"("{1}")", "{1}", "", {}, false, true},
        ExpandCase{"#8", R"("{007}")", "{_7}", ", _7 = _7.as_display()", {{7, T::Display}}, true, true},
        // Every `Display` placeholder of a field goes through the adapter, every
        // other one takes the field as it is: a name used both ways is bound
        // twice, its first form under its own name.
        ExpandCase{"name",
                   R"("{name} {name:?} {name:>4}")",
                   "{name} {__plain_name:?} {name:>4}",
                   ", name = name.as_display(), __plain_name = name",
                   {{0, T::Debug}, {0, T::Display}},
                   true,
                   true},
        ExpandCase{"name",
                   R"("{name:?} {name} {name:x}")",
                   "{name:?} {__display_name} {name:x}",
                   ", name = name, __display_name = name.as_display()",
                   {{0, T::Debug}, {0, T::Display}, {0, T::LowerHex}},
                   true,
                   true},
        ExpandCase{"#1",
                   R"("{0:>8} {0:} {0:?}")",
                   "{_0:>8} {_0:} {__plain__0:?}",
                   ", _0 = _0.as_display(), __plain__0 = _0",
                   {{0, T::Debug}, {0, T::Display}},
                   true,
                   true},
        // Bindings come in first-use order; uses are sorted by position.
        ExpandCase{"a b",
                   R"("{b} {a:x} {b:?}")",
                   "{b} {a:x} {__plain_b:?}",
                   ", b = b.as_display(), a = a, __plain_b = b",
                   {{0, T::LowerHex}, {1, T::Debug}, {1, T::Display}},
                   true,
                   true},
        // A name the user binds is never bound, in either form.
        ExpandCase{"x", R"("{x:?} {x}", x = 5)", "{x:?} {x}", ", x = 5", {{0, T::Debug}, {0, T::Display}}, false, true},
        // A name the user binds is not bound again, but its use still counts.
        ExpandCase{"x", R"("{x}", x = 5)", "{x}", ", x = 5", {{0, T::Display}}, false, true},
        ExpandCase{"x",
                   R"("{x} {y}", y = |v: u8| { let x = v; x })",
                   "{x} {y}",
                   ", y = |v: u8| { let x = v; x }, x = x.as_display()",
                   {{0, T::Display}},
                   true,
                   true},
        // A name's first field is the one it names, among few fields or many.
        ExpandCase{"x y x", R"("{x:?}")", "{x:?}", ", x = x", {{0, T::Debug}}, false, true},
        ExpandCase{"a b c d e f g h i b",
                   R"("{i:?} {b:?} {z}")",
                   "{i:?} {b:?} {z}",
                   ", i = i, b = b, z = z",
                   {{1, T::Debug}, {8, T::Debug}},
                   false,
                   true},
        // Names that are not fields are bound as they are, without adapter or use.
        ExpandCase{"x", R"("{var}")", "{var}", ", var = var", {}, false, true},
        ExpandCase{"#1", R"("{_0}")", "{_0}", ", _0 = _0", {}, false, true},
        ExpandCase{"x", R"("{type}")", "{type}", ", type = type", {}, false, true},
        ExpandCase{
            "r#type", R"("{r#type}")", "{r_type}", ", r_type = r#type.as_display()", {{0, T::Display}}, true, true},
        ExpandCase{"a", R"("{a} {}", x,)", "{a} {}", ", x, a = a.as_display()", {{0, T::Display}}, true, true},
        // The comma inside the group is not a trailing comma of the arguments.
        ExpandCase{"a", R"("{a}", f(x,))", "{a}", ", f(x,), a = a.as_display()", {{0, T::Display}}, true, true},
        // Placeholders that do not start with an identifier character, a digit
        // or `_` are copied; `٣` continues an identifier but cannot start one.
        ExpandCase{"a", R"("{ a} {→} {٣} {:a}")", "{ a} {→} {٣} {:a}", "", {}, false, true},
        // Names are read as Rust identifiers, non-ASCII ones included.
        ExpandCase{"länge ärger",
                   R"("{länge} {ärger:?} {größe}")",
                   "{länge} {ärger:?} {größe}",
                   ", länge = länge.as_display(), ärger = ärger, größe = größe",
                   {{0, T::Display}, {1, T::Debug}},
                   true,
                   true},
        // The value is read with its escapes, whatever the quoting.
        ExpandCase{"a", R"("\u{7b}a} \"q\"")", "{a} \"q\"", ", a = a.as_display()", {{0, T::Display}}, true, true},
        ExpandCase{"a", R"##(r#"{a:?} "q""#)##", "{a:?} \"q\"", ", a = a", {{0, T::Debug}}, false, true},
        // Malformed placeholders stop the rewrite and keep everything as it was.
        ExpandCase{"a", R"("{a")", "{a", "", {}, false, true},
        ExpandCase{"a", R"("{a} {a")", "{a} {a", "", {}, false, true},
        ExpandCase{"a", R"("text {", x)", "text {", ", x", {}, false, true},
        ExpandCase{"#1", R"("{0} {99999999999}")", "{0} {99999999999}", "", {}, false, true},
        ExpandCase{"a", R"("{a} {r#}")", "{a} {r#}", "", {}, false, true},
        ExpandCase{"a", R"("{a} {r#1}")", "{a} {r#1}", "", {}, false, true},
        ExpandCase{"a", R"("{a} {r#self}")", "{a} {r#self}", "", {}, false, true},
        // A name that is not a field needs no closing brace to be bound.
        ExpandCase{"a", R"("{b")", "{b", ", b = b", {}, false, true}));

struct SpecCase {
  const char* format;
  Trait trait;
};

class SpecTrait : public ::testing::TestWithParam<SpecCase> {};

TEST_P(SpecTrait, LastCharacterOfSpecChoosesTrait) {
  Display d = display_of(GetParam().format);
  expand_shorthand(d, fields_of("a"));
  EXPECT_EQ(uses_of(d), (Uses{{0, GetParam().trait}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecTrait,
                         ::testing::Values(SpecCase{R"("{a:>8}")", T::Display}, SpecCase{R"("{a:#x}")", T::LowerHex},
                                           SpecCase{R"("{a:x?}")", T::Debug}, SpecCase{R"("{a:.3e}")", T::LowerExp},
                                           SpecCase{R"("{a:o}")", T::Octal}, SpecCase{R"("{a:#X}")", T::UpperHex},
                                           SpecCase{R"("{a:p}")", T::Pointer}, SpecCase{R"("{a:08b}")", T::Binary},
                                           SpecCase{R"("{a:E}")", T::UpperExp}, SpecCase{R"("{a:}")", T::Display}));

// A string that binds many names finds them as one that binds a few: each
// is bound once, and a field formatted both ways twice.
TEST(Expand, ManyNamesAreBoundOnceEach) {
  std::string names;
  std::string args;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "n" + std::to_string(i);
    names += "{" + name + "} ";
    args += ", " + name + " = " + name;
  }
  Display d = display_of("\"" + names + "{x:?} {n3} {x} {n39} {x:?}\"");
  expand_shorthand(d, fields_of("x"));
  EXPECT_EQ(value_of(d), names + "{x:?} {n3} {__display_x} {n39} {x:?}");
  EXPECT_TOKENS(d.args, args + ", x = x, __display_x = x.as_display()");
  EXPECT_EQ(uses_of(d), (Uses{{0, T::Debug}, {0, T::Display}}));
}

TEST(Expand, AppendedTokensAndLiteralCarryTheLiteralSpan) {
  Display d = display_of(R"("{0} {r#type:?} {var}", x)");
  const Span literal_span = d.format.span;
  Vector<Field> fields = fields_of("#1");
  Field raw;
  raw.member.ident.kind = TokenKind::Ident;
  raw.member.ident.text = "r#type";
  fields.push_back(raw);

  expand_shorthand(d, fields);

  EXPECT_EQ(value_of(d), "{_0} {r_type:?} {var}");
  EXPECT_EQ(d.format.span, literal_span);
  EXPECT_EQ(d.format.origin, kNoOrigin);
  EXPECT_TRUE(d.format.is_literal());
  EXPECT_TOKENS(d.args, ", x, _0 = _0.as_display(), r_type = r#type, var = var");
  // The user's `, x` keeps its own spans; everything after it is ours.
  ASSERT_GT(d.args.size(), 2u);
  EXPECT_NE(d.args[1].span, literal_span);
  for (size_t i = 2; i < d.args.size(); ++i) {
    // A field's local (after `=`) resolves at the call site, like its
    // binding; `var`, which names no field, at the mixed site.
    const bool local = d.args[i - 1].is_punct('=');
    const Span expected = !local                      ? literal_span
                          : d.args[i].is_ident("var") ? literal_span.mixed_site_resolution()
                                                      : literal_span.location_only();
    EXPECT_EQ(d.args[i].span, expected) << "token " << i << ": " << to_text(d.args, {uint32_t(i), uint32_t(i + 1)});
    if (d.args[i].is_group()) {
      EXPECT_EQ(d.args[i].open_span, literal_span);
      EXPECT_EQ(d.args[i].close_span, literal_span);
    }
  }
}

// A name that is no field is looked up at the mixed site, located at the
// literal; the fmt function's tuple bindings by name resolve as those do.
TEST(Expand, NonFieldNamesResolveAtTheMixedSite) {
  Display d = display_of(R"("{indx} {index} {_1} {LIMIT}")");
  const Span literal_span = d.format.span;
  const Span mixed = literal_span.mixed_site_resolution();
  expand_shorthand(d, fields_of("index"));

  EXPECT_TOKENS(d.args, ", indx = indx, index = index.as_display(), _1 = _1, LIMIT = LIMIT");
  size_t locals = 0;
  for (size_t i = 1; i < d.args.size(); ++i) {
    const Token& t = d.args[i];
    if (!t.is_ident() || !d.args[i - 1].is_punct('=')) {
      EXPECT_EQ(t.span, literal_span) << "token " << i;
      continue;
    }
    ++locals;
    const bool field_or_binding = t.text == "index" || t.text == "_1";
    EXPECT_EQ(t.span, field_or_binding ? literal_span.location_only() : mixed) << t.text;
  }
  EXPECT_EQ(locals, 4u);
  EXPECT_EQ(mixed.input_index(), literal_span.input_index());
  EXPECT_FALSE(mixed.is_call_site());
  EXPECT_FALSE(mixed.is_location_only());
}

struct OriginCase {
  const char* input;
  bool keeps_origin;  // the text stays as written
};

class LiteralOrigin : public ::testing::TestWithParam<OriginCase> {};

// The literal stays the user's token exactly when the rewrite leaves its
// text as written; any other text is a literal of ours.
TEST_P(LiteralOrigin, StaysTheUsersTokenWhenTheTextIsUnchanged) {
  Display d = display_of(GetParam().input);
  d.format.origin = 7;
  const String before = d.format.text.str();
  expand_shorthand(d, fields_of("x r#type"));
  EXPECT_EQ(d.format.origin, GetParam().keeps_origin ? 7u : kNoOrigin);
  EXPECT_EQ(d.format.text == before, GetParam().keeps_origin) << d.format.text.view();
}

INSTANTIATE_TEST_SUITE_P(Cases, LiteralOrigin,
                         ::testing::Values(OriginCase{R"("plain text")", true},
                                           OriginCase{R"("{x} {x:>4} {} {{y}}")", true},
                                           OriginCase{R"("{var} {1}")", true},
                                           // Escapes that string_literal writes the same way.
                                           OriginCase{R"("\"{x}\" \\ \n")", true}, OriginCase{R"("été {x}")", true},
                                           // Names that change, and texts that are written anew.
                                           OriginCase{R"("{x:?} {x}")", false}, OriginCase{R"("{r#type}")", false},
                                           OriginCase{R"(r"{x}")", false}, OriginCase{R"("\u{7b}x}")", false},
                                           OriginCase{R"("it\'s")", false}, OriginCase{R"("{x}"suffix)", false}));

TEST(Expand, StopKeepsTheUsersLiteralAndEarlierState) {
  Display d = display_of(R"("{a} {99999999999}")");
  d.bound_uses = {field_use(3, T::Octal)};
  const Token before = d.format;
  expand_shorthand(d, fields_of("a"));
  EXPECT_EQ(d.format.text, before.text);
  EXPECT_EQ(d.format.origin, before.origin);
  EXPECT_TRUE(d.args.empty());
  EXPECT_EQ(uses_of(d), (Uses{{3, T::Octal}}));
  EXPECT_FALSE(d.uses_as_display);
  EXPECT_TRUE(d.needs_format_args);
}

TEST(TakeInt, TakesLeadingDigits) {
  StringView rest = "0012:?}";
  EXPECT_EQ(take_int(rest), "0012");
  EXPECT_EQ(rest, ":?}");
  rest = "42";
  EXPECT_EQ(take_int(rest), "42");
  EXPECT_EQ(rest, "");
  rest = "x1";
  EXPECT_EQ(take_int(rest), "");
  EXPECT_EQ(rest, "x1");
}

TEST(TakeIdent, TakesRawPrefixAndIdentifierCharacters) {
  StringView rest = "r#type:?}";
  EXPECT_EQ(take_ident(rest), "r#type");
  EXPECT_EQ(rest, ":?}");
  rest = "a_1b}";
  EXPECT_EQ(take_ident(rest), "a_1b");
  EXPECT_EQ(rest, "}");
  rest = "r#}";
  EXPECT_EQ(take_ident(rest), "r#");
  EXPECT_EQ(rest, "}");
  rest = "name";
  EXPECT_EQ(take_ident(rest), "name");
  EXPECT_EQ(rest, "");
  // Identifier characters are Rust's: XID_Continue, ASCII or not. A
  // combining mark and a non-Latin digit continue a name; an arrow, a
  // non-breaking space and a malformed byte end it.
  rest = "länge\u0301٣→x}";
  EXPECT_EQ(take_ident(rest), "länge\u0301٣");
  EXPECT_EQ(rest, "→x}");
  rest = "名前\u00A0}";
  EXPECT_EQ(take_ident(rest), "名前");
  rest = "ab\xC3";
  EXPECT_EQ(take_ident(rest), "ab");
  EXPECT_EQ(rest, "\xC3");
}

struct NamedCase {
  const char* args;
  StringSet named;
};

class NamedArgs : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedArgs, FindsExplicitNamesAndConsumesEverything) {
  TokenStream ts = testing::tokens(GetParam().args);
  Cursor input(ts);
  FmtArguments found = explicit_named_args(input);
  EXPECT_EQ(found.named, GetParam().named);
  EXPECT_TRUE(input.eof());
}

INSTANTIATE_TEST_SUITE_P(Cases, NamedArgs,
                         ::testing::Values(NamedCase{"", {}}, NamedCase{", a = 1, b", {"a"}}, NamedCase{", a == 1", {}},
                                           NamedCase{", a = 1,", {"a"}}, NamedCase{", x, a = 1, a = 2", {"a"}},
                                           NamedCase{", |x| { let y = x; y }, z = 2", {"z"}},
                                           NamedCase{", r#type = 1", {"r#type"}},
                                           NamedCase{", if c { 1 } else { 2 }, n = 3", {"n"}}, NamedCase{"x = 1", {}},
                                           NamedCase{", b = a = 1, c = x == y, d = |v| v", {"b", "c", "d"}},
                                           NamedCase{", type = 1, _ = 2", {"type", "_"}},
                                           // Exact walk: `B = C` is a generic argument, not a name.
                                           NamedCase{", f::<A, B = C>(), d = 1", {"d"}},
                                           // The scanner gives up at `;`; the lexical search still finds `b`.
                                           NamedCase{", a; x, b = 1", {"b"}},
                                           NamedCase{", g(a, b = 1), c = 2", {"c"}}));

TEST(NamedArgs, ExactTierFailsWithoutLeadingComma) {
  TokenStream ts = testing::tokens("x = 1");
  Cursor input(ts);
  FmtArguments found;
  EXPECT_FALSE(try_explicit_named_args(input, found).ok());
}

TEST(NamedArgs, LexicalTierSeesOnlyTopLevelCommas) {
  TokenStream ts = testing::tokens(", a; x, b = 1, f(c = 2), d == 3");
  Cursor input(ts);
  FmtArguments found = fallback_explicit_named_args(input);
  EXPECT_EQ(found.named, (StringSet{"b"}));
  EXPECT_TRUE(input.eof());
}

}  // namespace
}  // namespace quarvel
