// Deeply nested input, as macro_rules expansions can produce: every layer of
// the core either handles it without using stack in proportion to the depth,
// or answers with one "nesting too deep" compile error pointing into the
// nest. Run under AddressSanitizer too, where frames are larger.
#include <pthread.h>

#include <optional>
#include <string>
#include <vector>

#include "../../../fuzz/output_check.h"
#include "lib.h"
#include "syntax/literal.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "test_util.h"
#include "wire.h"

namespace quarvel {
namespace {

// Far beyond any stack: a frame per level would need hundreds of megabytes.
constexpr int kDeep = 20'000;
// Inside the parser's limit even where one level of nesting takes three of
// its steps (`Box<dyn Tr<...>>`: two types and a bound).
constexpr int kShallow = 80;
static_assert(3 * kShallow < kMaxNesting);

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A construct nested `depth` times: open^depth core close^depth.
struct Nest {
  const char* name;
  const char* open;
  const char* core;
  const char* close;
  std::string at(int depth) const { return repeat(open, depth) + core + repeat(close, depth); }
};

// Types that the parser descends into, one level per layer.
const Nest kTypes[] = {
    {"generic argument", "Vec<", "T", ">"},
    {"option", "Option<", "T", ">"},
    {"parenthesised type", "(", "T", ")"},
    {"tuple", "(u8, ", "T", ")"},
    {"array", "[", "T", "; 1]"},
    {"slice", "Box<[", "T", "]>"},
    {"reference", "&'static ", "T", ""},
    {"raw pointer", "*const ", "T", ""},
    {"qualified self", "<", "T", " as Tr>::Out"},
    {"qualified trait", "<X as Tr<", "T", ">>::Out"},
    {"function pointer", "fn(", "T", ")"},
    {"fn return", "fn() -> ", "T", ""},
    {"trait object", "Box<dyn Tr<", "T", ">>"},
    {"parenthesised bound", "Box<dyn ", "Tr", ">"},
    {"fn trait", "Box<dyn Fn(", "T", ")>"},
    {"assoc binding", "Box<dyn Iterator<Item = ", "T", ">>"},
    {"impl trait", "impl Tr<", "T", ">"},
};

// Where a nested type is put: each runs a different part of the derive over
// it (source and display bounds, the From impl, the generics of the impls).
struct Place {
  const char* name;
  const char* before;
  const char* after;
};
const Place kTypePlaces[] = {
    {"source field", "#[error(\"{a} {a:?}\")] struct S<'a, T> { #[source] a: ", ", b: &'a T }"},
    {"from field", "#[error(transparent)] struct S<T>(#[from] ", ");"},
    {"enum variant", "#[error(\"{0}\")] enum E<T> { A(", "), B { source: Option<T> } }"},
    {"rejected declaration", "#[error(\"x\")] union U<T> { a: ", " }"},
};

// Nests that the parser copies without looking inside, so no depth limit
// applies: the derive must accept them at any depth.
struct Copied {
  const char* name;
  const char* before;
  Nest nest;
  const char* after;
};
const Copied kCopied[] = {
    {"other attribute", "#[error(\"x\")] #[doc", {"", "(", "x", ")"}, "] struct S;"},
    {"array length", "#[error(\"{a}\")] struct S<T> { #[source] a: [T; ", {"", "{", "1", "}"}, "] }"},
    {"from type array length", "#[error(\"x\")] struct S(#[from] [u8; ", {"", "[", "1", "][0]"}, "]);"},
    {"discriminant", "#[error(\"x\")] enum E { A = ", {"", "(", "1", ")"}, " }"},
};

// Display arguments, whose groups the attribute parser walks into to
// rewrite field shorthands.
const Nest kDisplayArgs[] = {
    {"parenthesised argument", "(", ".0", ")"},
    {"bracketed argument", "[", ".0", "]"},
    {"braced argument", "{", ".0", "}"},
    {"closure argument", "|x| (", ".0", ")"},
};

struct Answer {
  TokenStream input;
  TokenStream output;
  std::vector<std::string> errors;  // messages of the compile_error! invocations
  std::vector<Span> error_spans;    // the span of each invocation's message
};

Optional<String> message_at(const TokenStream& out, size_t i) {
  if (i + 8 >= out.size() || !out[i + 8].is_literal()) return nullopt;
  return string_literal_value(out[i + 8].text);
}

Answer derive_text(const std::string& text) {
  Answer a;
  a.input = testing::tokens(text);
  a.output = derive_error(a.input);
  for (size_t i = 0; i < a.output.size(); ++i) {
    if (!check::is_compile_error_at(a.output, i)) continue;
    a.errors.push_back(message_at(a.output, i).value_or("<no message>"));
    a.error_spans.push_back(a.output[i + 8].span);
  }
  return a;
}

// Every layer of a nest takes at least one token and the parser stops at
// its limit, so an error that points into the nest points past this index.
constexpr uint32_t kInsideTheNest = kMaxNesting / 2;

void expect_accepted(const std::string& text, const std::string& what) {
  Answer a = derive_text(text);
  EXPECT_TRUE(a.errors.empty()) << what << ": " << (a.errors.empty() ? "" : a.errors[0]);
  EXPECT_EQ(check::derive_output(a.input, a.output, true), "") << what;
}

void expect_too_deep_or_accepted(const std::string& text, const std::string& what, bool rejected_anyway) {
  Answer a = derive_text(text);
  EXPECT_EQ(check::derive_output(a.input, a.output, true), "") << what;
  ASSERT_LE(a.errors.size(), 1u) << what;
  if (a.errors.empty()) {
    EXPECT_FALSE(rejected_anyway) << what << ": a rejected declaration lost its error";
    return;
  }
  if (rejected_anyway && a.errors[0] != "nesting too deep") return;  // its own error came first
  EXPECT_EQ(a.errors[0], "nesting too deep") << what;
  const Span at = a.error_spans[0];
  ASSERT_FALSE(at.is_call_site()) << what << ": the error should point into the nest";
  EXPECT_GE(at.input_index(), kInsideTheNest) << what << ": the error points before the nest";
}

TEST(Nesting, TypesWithinTheLimitAreExpanded) {
  for (const Nest& n : kTypes) {
    for (const Place& p : kTypePlaces) {
      const std::string text = p.before + n.at(kShallow) + p.after;
      Answer a = derive_text(text);
      const std::string what = std::string(n.name) + " in " + p.name;
      EXPECT_EQ(check::derive_output(a.input, a.output, true), "") << what;
      const bool rejected = std::string(p.name) == "rejected declaration";
      if (rejected) {
        ASSERT_EQ(a.errors.size(), 1u) << what;
        EXPECT_EQ(a.errors[0], "union as errors are not supported") << what;
      } else {
        EXPECT_TRUE(a.errors.empty()) << what << ": " << (a.errors.empty() ? "" : a.errors[0]);
      }
    }
  }
}

// The lifetime check of source types walks generic arguments to any depth
// the parser allows.
TEST(Nesting, ANonStaticLifetimeDeepInASourceTypeIsFound) {
  const std::string deep = Nest{"", "Vec<", "Wrapper<'a>", ">"}.at(kShallow);
  Answer a = derive_text("#[error(\"x\")] struct S<'a> { #[source] a: " + deep + " }");
  ASSERT_EQ(a.errors.size(), 1u);
  EXPECT_EQ(a.errors[0],
            "non-static lifetimes are not allowed in the source of an error, because std::error::Error requires the "
            "source is dyn Error + 'static");
  Answer fine = derive_text(
      "#[error(\"x\")] struct S { #[source] a: " + Nest{"", "Vec<", "Wrapper<'static>", ">"}.at(kShallow) + " }");
  EXPECT_TRUE(fine.errors.empty());
}

TEST(Nesting, TypesBeyondTheLimitGetOneErrorInsideTheNest) {
  for (const Nest& n : kTypes) {
    for (const Place& p : kTypePlaces) {
      const std::string what = std::string(n.name) + " in " + p.name;
      const bool rejected = std::string(p.name) == "rejected declaration";
      expect_too_deep_or_accepted(p.before + n.at(kDeep) + p.after, what, rejected);
    }
  }
}

// Runs `f` on a thread with a stack of `bytes`; false when the thread could
// not be made. Overflowing that stack crashes the test.
template <class F>
bool run_with_stack(size_t bytes, F& f) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  const int made = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        (*static_cast<F*>(p))();
        return nullptr;
      },
      &f);
  pthread_attr_destroy(&attr);
  if (made != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

// The compiler runs a derive on a thread with 8 MiB of stack. Parsing up to
// the nesting limit must fit in half of that even in an unoptimised build
// with AddressSanitizer, whose frames are the largest (it needs about 2 MiB
// there, and under 400 KiB in an optimised build).
TEST(Nesting, ParsingToTheLimitFitsInHalfTheCompilersStack) {
  auto all_types_too_deep = [] {
    for (const Nest& n : kTypes) {
      for (const Place& p : kTypePlaces) {
        Answer a = derive_text(p.before + n.at(kMaxNesting * 2) + p.after);
        EXPECT_EQ(a.errors.size(), 1u) << n.name << " in " << p.name;
      }
    }
  };
  ASSERT_TRUE(run_with_stack(4u << 20, all_types_too_deep));
}

TEST(Nesting, DeepBoundsAndWhereClauses) {
  const std::string bound = Nest{"", "Tr<", "T", ">"}.at(kDeep);
  const std::string fn_bound = Nest{"", "Fn(", "T", ")"}.at(kDeep);
  const std::string for_bound = "for<'a> " + Nest{"", "Tr<&'a ", "T", ">"}.at(kDeep);
  const std::string decls[] = {
      "#[error(\"{0}\")] struct S<T: " + bound + ">(T);",
      "#[error(\"{0}\")] struct S<T>(T) where T: " + fn_bound + ";",
      "#[error(\"{0}\")] struct S<T>(T) where T: " + for_bound + ";",
      "#[error(\"{0}\")] struct S<T = " + Nest{"", "Vec<", "u8", ">"}.at(kDeep) + ">(T);",
      "#[error(\"{0}\")] struct S<const N: usize = " + Nest{"", "{", "1", "}"}.at(kDeep) + ">(u8);",
  };
  for (const std::string& d : decls) expect_too_deep_or_accepted(d, d.substr(0, 40), false);

  // Bindings whose names take arguments holding further bindings descend
  // through no type at all.
  const Nest bindings{"", "A<", "B = u8", "> = u8"};
  expect_too_deep_or_accepted("#[error(\"e\")] struct S { f: X<" + bindings.at(kDeep) + "> }", "bindings", false);
  expect_accepted("#[error(\"e\")] struct S { f: X<" + bindings.at(kShallow) + "> }", "bindings");

  // Within the limit these expand.
  expect_accepted("#[error(\"{0}\")] struct S<T: " + Nest{"", "Tr<", "T", ">"}.at(kShallow) + ">(T);", "bound");
  expect_accepted("#[error(\"{0}\")] struct S<T>(T) where T: " + Nest{"", "Fn(", "T", ")"}.at(kShallow) + ";",
                  "where-clause");
}

TEST(Nesting, CopiedGroupsAreAcceptedAtAnyDepth) {
  for (const Copied& c : kCopied) {
    const std::string text = c.before + c.nest.at(kDeep) + c.after;
    Answer a = derive_text(text);
    EXPECT_EQ(check::derive_output(a.input, a.output, true), "") << c.name;
    EXPECT_TRUE(a.errors.empty()) << c.name << ": " << (a.errors.empty() ? "" : a.errors[0]);
  }
}

TEST(Nesting, DisplayArgumentsNestedDeeply) {
  for (const Nest& n : kDisplayArgs) {
    expect_accepted("#[error(\"{}\", " + n.at(kShallow) + ")] struct S(u8);", n.name);
    expect_too_deep_or_accepted("#[error(\"{}\", " + n.at(kDeep) + ")] struct S(u8);", n.name, false);
  }
}

TEST(Nesting, DeepShorthandIsStillRewrittenWithinTheLimit) {
  Answer a = derive_text("#[error(\"{}\", " + Nest{"", "(", ".0", ")"}.at(kShallow) + ")] struct S(u8);");
  ASSERT_TRUE(a.errors.empty());
  const std::string text = to_text(a.output);
  EXPECT_NE(text.find(repeat("( ", kShallow) + "_0 " + repeat(") ", kShallow)), std::string::npos);
}

TEST(Nesting, LexerPrinterAndWireHandleAnyDepth) {
  for (const char* open_close : {"()", "[]", "{}"}) {
    const std::string text =
        "struct S " +
        Nest{"", std::string(1, open_close[0]).c_str(), "x", std::string(1, open_close[1]).c_str()}.at(kDeep * 2);
    LexResult lexed = lex(text);
    ASSERT_TRUE(lexed.ok) << lexed.error.message;
    const TokenStream& ts = lexed.source.tokens;
    EXPECT_EQ(check::tree_shape(ts), "");
    EXPECT_EQ(to_text(ts).size(), to_text(testing::tokens(to_text(ts))).size());
    EXPECT_FALSE(to_pretty_text(ts).empty());

    const quarvel::Vector<uint8_t> wire = encode_input(ts);
    TokenStream decoded;
    ASSERT_TRUE(decode_input(wire.data(), wire.size(), decoded));
    EXPECT_EQ(to_text(decoded), to_text(ts));
    EXPECT_FALSE(encode_output(ts, ts).empty());

    // The whole entry, from the bridge buffer: a parse error, not a crash.
    uint8_t* out = nullptr;
    size_t out_len = 0;
    ASSERT_EQ(quarvel_derive_error(wire.data(), wire.size(), &out, &out_len), QUARVEL_OK);
    EXPECT_GT(out_len, 0u);
    quarvel_free(out);
  }
}

}  // namespace
}  // namespace quarvel
