#include "valid.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "syntax/cursor.h"
#include "syntax/parser.h"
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

// Where an error points, as 1-based line:column pairs of its first and
// one-past-last characters, so a mismatch reads like an editor position.
std::string describe(SourceSpan start, SourceSpan end) {
  return std::to_string(start.begin.line) + ":" + std::to_string(start.begin.column) + "-" +
         std::to_string(end.end.line) + ":" + std::to_string(end.end.column);
}

SourcePos position_of_offset(std::string_view text, size_t offset) {
  SourcePos pos;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++pos.line;
      pos.column = 1;
    } else {
      ++pos.column;
    }
  }
  return pos;
}

// The place of the `occurrence`-th (1-based) copy of `needle` in `text`,
// described like `describe`.
std::string place_of(std::string_view text, std::string_view needle, int occurrence) {
  size_t at = std::string_view::npos;
  for (int n = 0; n < occurrence; ++n) {
    at = text.find(needle, at == std::string_view::npos ? 0 : at + 1);
    if (at == std::string_view::npos) return "<'" + std::string(needle) + "' not in source>";
  }
  SourceSpan span{position_of_offset(text, at), position_of_offset(text, at + needle.size())};
  return describe(span, span);
}

struct Outcome {
  bool ok = false;
  std::string message;
  std::string place;
};

// Lexes, parses, builds the model and validates; reports the first error.
Outcome validate_source(std::string_view text) {
  LexedSource source = testing::lex_ok(text);
  Result<ParsedDecl> decl = parse_derive_input(source.tokens);
  if (!decl) return {false, "parse: " + decl.error().message(), ""};
  Result<Input> input = read_input(*decl);
  if (!input) return {false, "model: " + input.error().message(), ""};
  Status status = input->validate();
  if (status) return {true, "", ""};
  const ErrorEntry& entry = status.error().entries().front();
  return {false, entry.message, describe(locate(source, entry.start_span), locate(source, entry.end_span))};
}

struct Case {
  const char* source;
  // Empty when the declaration is accepted.
  const char* message;
  // The text the error must cover, and which copy of it in the source.
  const char* covers = "";
  int occurrence = 1;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Outcome got = validate_source(c.source);
    if (std::string_view(c.message).empty()) {
      EXPECT_TRUE(got.ok) << got.message;
      continue;
    }
    ASSERT_FALSE(got.ok);
    EXPECT_EQ(got.message, c.message);
    EXPECT_EQ(got.place, place_of(c.source, c.covers, c.occurrence));
  }
}

constexpr const char* kFromOnItem = "not expected here; the #[from] attribute belongs on a specific field";
constexpr const char* kSourceOnItem = "not expected here; the #[source] attribute belongs on a specific field";
constexpr const char* kBacktraceOnItem = "not expected here; the #[backtrace] attribute belongs on a specific field";
constexpr const char* kBoth = "cannot have both #[error(transparent)] and a display attribute";
constexpr const char* kDupFrom = "duplicate #[from] attribute";
constexpr const char* kDupSource = "duplicate #[source] attribute";
constexpr const char* kDupBacktrace = "duplicate #[backtrace] attribute";
constexpr const char* kTransparentOnField =
    "#[error(transparent)] needs to go outside the enum or struct, not on an individual field";
constexpr const char* kFromNotSource = "#[from] is only supported on the source field, not any other field";
constexpr const char* kFromFields = "deriving From requires no fields other than source and backtrace";
constexpr const char* kLifetime =
    "non-static lifetimes are not allowed in the source of an error, because std::error::Error requires the "
    "source is dyn Error + 'static";
constexpr const char* kDisplayOnField =
    "not expected here; the #[error(...)] attribute belongs on top of a struct or an enum variant";
constexpr const char* kOneField = "#[error(transparent)] requires exactly one field";
constexpr const char* kTransparentStructSource = "transparent error struct can't contain #[source]";
constexpr const char* kTransparentVariantSource = "transparent variant can't contain #[source]";
constexpr const char* kMissingDisplay = "missing #[error(\"...\")] display attribute";
constexpr const char* kSameFromType = "cannot derive From because another variant has the same source type";

TEST(ValidateStruct, ItemAttributesInRuleOrder) {
  run_cases({
      {"#[from] struct E;", kFromOnItem, "#[from]"},
      {"#[source] struct E;", kSourceOnItem, "#[source]"},
      {"#[backtrace] struct E;", kBacktraceOnItem, "#[backtrace]"},
      // The rule order decides, not the order the attributes are written in.
      {"#[backtrace] #[source] #[from] struct E;", kFromOnItem, "#[from]"},
      {"#[error(transparent)] #[backtrace] #[error(\"x\")] struct E(A);", kBacktraceOnItem, "#[backtrace]"},
      {"#[error(\"x\")] #[error(transparent)] struct E(A);", kBoth, "#[error(\"x\")]"},
      // Item attributes are checked before anything about the fields.
      {"#[from] #[error(transparent)] struct E(#[from] A, #[from] B);", kFromOnItem, "#[from]"},
  });
}

TEST(ValidateStruct, Transparent) {
  run_cases({
      {"#[error(transparent)] struct E(A);", ""},
      {"#[error(transparent)] struct E { #[from] inner: A }", ""},
      {"#[error(transparent)] struct E(A, B);", kOneField, "#[error(transparent)]"},
      {"#[error(transparent)] struct E;", kOneField, "#[error(transparent)]"},
      {"#[error(transparent)] struct E {}", kOneField, "#[error(transparent)]"},
      {"#[error(transparent)] struct E(#[source] A);", kTransparentStructSource, "#[source]"},
      // The field count is checked before the field attributes.
      {"#[error(transparent)] struct E(#[from] A, #[from] B);", kOneField, "#[error(transparent)]"},
  });
}

TEST(ValidateFields, DuplicatesAndMisplacedErrorAttributes) {
  run_cases({
      {"struct E(#[from] A, #[from] B);", kDupFrom, "#[from]", 2},
      {"struct E(#[source] A, #[source] B);", kDupSource, "#[source]", 2},
      {"struct E(#[backtrace] A, #[backtrace] B);", kDupBacktrace, "#[backtrace]", 2},
      // Within one field, `from` is looked at before `source`.
      {"struct E { #[source] #[from] a: A, #[source] #[from] b: B }", kDupFrom, "#[from]", 2},
      // The walk goes field by field: an earlier field's duplicate wins over a later one.
      {"struct E { #[backtrace] a: A, #[from] b: B, #[backtrace] c: C, #[from] d: D }", kDupBacktrace, "#[backtrace]",
       2},
      {"struct E(#[error(transparent)] A);", kTransparentOnField, "#[error(transparent)]"},
      {"struct E { #[error(\"x\")] a: A }", kDisplayOnField, "#[error(\"x\")]"},
      // The walk over all fields comes before the per-field display check.
      {"struct E(#[error(\"x\")] A, #[error(transparent)] B);", kTransparentOnField, "#[error(transparent)]"},
      {"struct E(#[error(\"x\")] A, #[source] B, #[source] C);", kDupSource, "#[source]", 2},
      // Unknown and other derives' attributes are never looked at.
      {"#[error(\"x\")] struct E { #[serde(rename = \"y\")] #[from(x)] a: A, b: B }", ""},
  });
}

TEST(ValidateFields, FromField) {
  run_cases({
      {"struct E { #[from] #[source] a: A }", ""},
      {"struct E { #[from] a: A, #[source] b: B }", kFromNotSource, "#[from]"},
      {"struct E { #[source] a: A, #[from] b: B }", kFromNotSource, "#[from]"},
      {"struct E(#[from] io::Error, String);", kFromFields, "#[from]"},
      // A field without `#[from]` anywhere is never limited in size.
      {"struct E { a: A, b: B, c: C, #[source] d: D }", ""},
  });
}

TEST(ValidateFields, FromFieldAllowsOneBacktrace) {
  run_cases({
      {"struct E { #[from] source: io::Error, backtrace: Backtrace }", ""},
      {"struct E { #[from] source: io::Error, trace: std::backtrace::Backtrace }", ""},
      {"struct E { trace: Backtrace, #[from] source: io::Error }", ""},
      {"struct E { #[from] source: A, #[backtrace] trace: Option<Backtrace> }", ""},
      {"struct E { #[from] source: A, #[backtrace] trace: Option<Backtrace>, x: u8 }", kFromFields, "#[from]"},
      {"struct E { #[from] source: A, a: Backtrace, b: Backtrace }", kFromFields, "#[from]"},
      // `Option<Backtrace>` is not a backtrace type, so it needs the attribute.
      {"struct E { #[from] source: A, trace: Option<Backtrace> }", kFromFields, "#[from]"},
      // `#[backtrace]` on the From field itself leaves no room for another field,
      // even one of type `Backtrace`.
      {"struct E { #[from] #[backtrace] source: A }", ""},
      {"struct E { #[from] #[backtrace] source: A, other: String }", kFromFields, "#[from]"},
      {"struct E { #[from] #[backtrace] source: A, trace: Backtrace }", kFromFields, "#[from]"},
  });
}

TEST(ValidateFields, SourceLifetimes) {
  run_cases({
      {"struct E<'a> { #[source] inner: &'a Inner }", kLifetime, "&'a Inner"},
      {"struct E<'a> { #[from] inner: Wrapper<'a> }", kLifetime, "Wrapper<'a>"},
      {"struct E<'a> (#[source] Vec<Wrapper<'a>>);", kLifetime, "Vec<Wrapper<'a>>"},
      {"struct E<'a> { #[source] inner: Box<dyn Error + 'a> }", ""},
      {"struct E { #[source] inner: &'static Inner }", ""},
      {"struct E { #[from] inner: Vec<Wrapper<'static>> }", ""},
      // Only attributed fields are examined: a source by name only is not.
      {"struct E<'a> { source: &'a Inner }", ""},
      // A field with both attributes is examined once, as the source.
      {"struct E<'a> { #[source] #[from] inner: &'a Inner }", kLifetime, "&'a Inner"},
      // Field rules of the walk come before the lifetime check.
      {"struct E<'a> { #[source] a: &'a A, b: B, #[source] c: C }", kDupSource, "#[source]", 2},
  });
}

TEST(ValidateEnum, ItemAndVariantAttributes) {
  run_cases({
      {"#[from] enum E { A(#[from] X, #[from] Y) }", kFromOnItem, "#[from]"},
      {"#[error(transparent)] #[error(\"x\")] enum E {}", kBoth, "#[error(\"x\")]"},
      {"enum E { #[from] A(X) }", kFromOnItem, "#[from]"},
      {"enum E { #[source] A(X) }", kSourceOnItem, "#[source]"},
      {"enum E { #[backtrace] A(X) }", kBacktraceOnItem, "#[backtrace]"},
      {"enum E { #[error(transparent)] #[error(\"x\")] A(X) }", kBoth, "#[error(\"x\")]"},
      // The variant holds a copy of the enum's display; the error points at the original.
      {"#[error(\"x\")] enum E { #[error(transparent)] A(X) }", kBoth, "#[error(\"x\")]"},
  });
}

TEST(ValidateEnum, TransparentVariants) {
  run_cases({
      {"enum E { #[error(transparent)] A(X) }", ""},
      {"#[error(transparent)] enum E { A(X), B { inner: Y } }", ""},
      {"enum E { #[error(transparent)] A(X, Y) }", kOneField, "#[error(transparent)] A(X, Y)"},
      {"enum E { #[allow(unused)] #[error(transparent)] A }", kOneField, "#[allow(unused)] #[error(transparent)] A"},
      // Inherited from the enum: the variant has no attributes, so it is spanned from its name.
      {"#[error(transparent)] enum E { A(X), B { x: X, y: Y } }", kOneField, "B { x: X, y: Y }"},
      {"enum E { #[error(transparent)] A(#[source] X) }", kTransparentVariantSource, "#[source]"},
      {"enum E { #[error(transparent)] A(#[error(\"x\")] X) }", kDisplayOnField, "#[error(\"x\")]"},
  });
}

TEST(ValidateEnum, MissingDisplay) {
  run_cases({
      {"enum E { A, B(X) }", ""},
      {"enum E {}", ""},
      {"enum E { #[error(transparent)] A(X), B }", ""},
      {"#[error(\"x\")] enum E { A, B(X) }", ""},
      {"enum E { #[error(\"a\")] A, B }", kMissingDisplay, "B"},
      {"enum E { #[error(\"a\")] A, #[allow(unused)] B(u8) }", kMissingDisplay, "#[allow(unused)] B(u8)"},
      {"enum E { A { x: u8 }, #[error(\"a\")] B }", kMissingDisplay, "A { x: u8 }"},
      // A variant's own rules run before its display is required...
      {"enum E { #[error(\"a\")] A, B(#[error(\"b\")] u8) }", kDisplayOnField, "#[error(\"b\")]"},
      // ...and every rule of one variant before the next variant.
      {"enum E { #[error(\"a\")] A, B, C(#[from] X, #[from] Y) }", kMissingDisplay, "B"},
      {"enum E { #[error(\"a\")] A(#[from] X, #[from] Y), B }", kDupFrom, "#[from]", 2},
  });
}

TEST(ValidateEnum, FromTypesDiffer) {
  run_cases({
      {"#[error(\"x\")] enum E { A(#[from] io::Error), B(#[from] std::io::Error) }", ""},
      {"#[error(\"x\")] enum E { A(#[from] io::Error), B(#[from] io::Error) }", kSameFromType, "#[from] io::Error", 2},
      // Spacing is not part of the type text; the span runs from the first attribute to the type.
      {"#[error(\"x\")] enum E { A(#[from] io::Error), B { #[from] #[source] e: io :: Error } }", kSameFromType,
       "#[from] #[source] e: io :: Error"},
      {"#[error(\"x\")] enum E { A(#[from] X), B(#[from] Y), C(#[from] X) }", kSameFromType, "#[from] X", 2},
      {"#[error(\"x\")] enum E { A(#[from] X), B(X) }", ""},
      // Compared as the `From` impls name them, without one `Option` layer.
      {"#[error(\"x\")] enum E { A(#[from] Option<X>), B(#[from] X) }", kSameFromType, "#[from] X"},
      {"#[error(\"x\")] enum E { A(#[from] X), B { #[from] b: Option<X> } }", kSameFromType, "#[from] b: Option<X>"},
      {"#[error(\"x\")] enum E { A(#[from] Option<Option<X>>), B(#[from] X) }", ""},
      // The From-type check only runs after every variant passed its own rules.
      {"#[error(\"x\")] enum E { A(#[from] X), B(#[from] X), C(#[from] Y, #[from] Z) }", kDupFrom, "#[from]", 4},
      {"enum E { A(#[from] X), B(#[from] X), C(#[from] Y), #[error(\"c\")] D }", kMissingDisplay, "A(#[from] X)"},
  });
}

// Parses one type and asks whether it holds a non-'static lifetime.
// `__open ... __close` marks an invisible group (see tokens_with_invisible).
bool type_holds_non_static_lifetime(std::string_view text) {
  TokenStream ts = testing::tokens_with_invisible(text);
  Cursor cursor(ts);
  TypeTree tree;
  Status ty = parse_type(cursor, true, tree);
  EXPECT_TRUE(ty.ok()) << (ty.ok() ? "" : ty.error().message());
  EXPECT_TRUE(cursor.eof()) << "type did not take all tokens";
  return ty.ok() && !tree.nodes.empty() && contains_non_static_lifetime(ts, tree.nodes[0]);
}

TEST(ContainsNonStaticLifetime, ByKindOfType) {
  struct TypeCase {
    const char* type;
    bool expected;
  };
  const TypeCase cases[] = {
      {"&'a T", true},
      {"&'a mut T", true},
      {"&T", false},
      {"&'static T", false},
      {"&'static Wrapper<'a>", false},  // the referenced type is not examined
      {"&Wrapper<'a>", false},
      {"Wrapper<'a>", true},
      {"Wrapper<'static>", false},
      {"Wrapper<'static, 'a>", true},
      {"Wrapper<T, 'a>", true},
      {"a::b::Wrapper<'a>", true},
      {"::a::Wrapper<'a>", true},
      {"a::Wrapper<'a>::Inner", false},  // only the last segment counts
      {"Vec<Wrapper<'a>>", true},
      {"Vec<Wrapper<'static>>", false},
      {"Vec<&'a T>", true},
      {"Vec<Vec<Vec<&'a T>>>", true},
      {"HashMap<String, Vec<Cow<'a, str>>>", true},
      {"<X as Trait<'a>>::Assoc", false},
      {"<X as Trait>::Assoc<'a>", true},
      {"Wrapper<N, Item = &'a T>", false},  // an associated-type binding is ignored
      {"Wrapper<{ N }>", false},
      {"Fn(&'a T) -> &'a U", false},  // parenthesised arguments are not examined
      {"Box<dyn Error + 'a>", false},
      {"dyn Error + 'a", false},
      {"impl Error + 'a", false},
      {"(&'a T,)", false},
      {"(Wrapper<'a>)", false},
      {"[&'a T]", false},
      {"[&'a T; 2]", false},
      {"*const Wrapper<'a>", false},
      {"fn(&'a T)", false},
      {"Error", false},
      // Looked at through the invisible group of a `$t:ty` fragment.
      {"__open &'a T __close", true},
      {"__open Vec<__open Wrapper<'a> __close> __close", true},
      {"__open Wrapper<'static> __close", false},
  };
  for (const TypeCase& c : cases) {
    EXPECT_EQ(type_holds_non_static_lifetime(c.type), c.expected) << c.type;
  }
}

}  // namespace
}  // namespace quarvel
