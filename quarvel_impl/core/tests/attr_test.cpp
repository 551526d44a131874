/*
 * Checks how attributes are read into Attrs and how displays and traits are written back as
 * tokens. The first tests drive parse_token_expr, which rewrites field shorthands such as `.0` in
 * format arguments. The next ones run get over a whole attribute list and check the recorded
 * pointers, spans and errors, including errors raised by that same rewriting. The last ones build
 * a Display or take a Trait and compare the emitted tokens. Attrs points into the parsed
 * declaration, so the source object has to outlive it.
 */
#include "attr.h"

#include <string>
#include <vector>

#include "syntax/literal.h"
#include "test_util.h"

namespace quarvel {
namespace {

using testing::ParsedSource;

// The source text that an error entry covers, from the start of its start
// span to the end of its end span (the text is one line).
std::string covered(const ParsedSource& p, std::string_view text, const ErrorEntry& entry) {
  SourceSpan start = locate(p.source, entry.start_span);
  SourceSpan end = locate(p.source, entry.end_span);
  // A call-site span has no place in the text, so a marker string is returned that equals none of
  // the expected texts.
  if (entry.start_span.is_call_site() || entry.end_span.is_call_site()) return "<call site>";
  // Columns count from 1 and the end column lies just past the last character. A `(` at column 9
  // begins at 9 and ends at 10, which gives substr(8, 1).
  return std::string(text.substr(start.begin.column - 1, end.end.column - start.begin.column));
}

// The column tells equal texts apart, such as the first and the second `#[source]` of a duplicate.
uint32_t start_column(const ParsedSource& p, const ErrorEntry& entry) {
  return locate(p.source, entry.start_span).begin.column;
}

// ---- parse_token_expr ----

Result<TokenStream> token_expr(Cursor input, bool begin_expr) {
  // On an error the tokens written so far are dropped with `out`, and the caller gets the error
  // alone.
  TokenStream out;
  Status parsed = parse_token_expr(input, begin_expr, out);
  if (!parsed) return std::move(parsed).take_error();
  return out;
}

// Starts with the flag off, as arguments normally open with a comma and that comma is what allows
// an expression to begin.
Result<TokenStream> rewrite(const TokenStream& ts) { return token_expr(Cursor(ts), false); }

TEST(ParseTokenExpr, RewritesShorthandsWhereAnExpressionMayBegin) {
  struct Case {
    const char* args;
    const char* expected;
  };
  // Where an expression may begin, the dot is dropped and an integer gets a leading underscore.
  // Commas, operators, opening delimiters and words such as `if`, `match` and `mut` allow a
  // beginning; a name, literal, lifetime or closed group does not, so `.x.y` loses only its first
  // dot. The lexer reads `0.1` as one float token, which is split into `_0`, `.` and `1`. Forms
  // that name no field, such as `.self`, `._`, `..x` and `.1e5`, stay as they are.
  const Case cases[] = {
      {"", ""},
      {", .name", ", name"},
      {", .0", ", _0"},
      {", .12", ", _12"},
      {", .0.1", ", _0.1"},
      {", .a + .b", ", a + b"},
      {", f(.x, .y)", ", f(x, y)"},
      {", .x.y", ", x.y"},
      {", v[.0]", ", v[_0]"},
      {", name = .0", ", name = _0"},
      {", if .a { .b } else { .c }", ", if a { b } else { c }"},
      {", x .y", ", x .y"},
      {", .self", ", . self"},
      {", .Self", ", . Self"},
      {", ._", ", . _"},
      {", .r#type", ", r#type"},
      {", ..x", ", ..x"},
      {", .0.1.2", ", _0.1 . 2"},
      {", .1e5", ", .1e5"},
      {", .1.0f32", ", .1.0f32"},
      {", .4294967295", ", _4294967295"},
      {", a += .b", ", a += b"},
      {", a == .b && .c", ", a == b && c"},
      {", ! .c", ", ! c"},
      {", match .k { _ => .v }", ", match k { _ => v }"},
      {", &mut .x", ", &mut x"},
      {", (.a).b", ", (a).b"},
      {", 'a .x", ", 'a .x"},
      {", \"s\" .x", ", \"s\" .x"},
  };
  for (const Case& c : cases) {
    TokenStream input = testing::tokens(c.args);
    Result<TokenStream> out = rewrite(input);
    ASSERT_TRUE(out.ok()) << c.args << ": " << out.error().message();
    EXPECT_TOKENS(*out, c.expected) << "arguments: " << c.args;
  }
}

TEST(ParseTokenExpr, StartsWithTheGivenFlag) {
  TokenStream input = testing::tokens(".x");
  // The same tokens are read with both flags: off, the dot is an ordinary field access and is
  // kept; on, it is a shorthand and goes.
  Result<TokenStream> kept = token_expr(Cursor(input), false);
  Result<TokenStream> rewritten = token_expr(Cursor(input), true);
  ASSERT_TRUE(kept.ok() && rewritten.ok());
  EXPECT_TOKENS(*kept, ".x");
  EXPECT_TOKENS(*rewritten, "x");
}

TEST(ParseTokenExpr, RejectsBadPositions) {
  struct Case {
    const char* args;
    const char* message;
    const char* literal;
  };
  // An index must fit in 32 bits without a suffix. 4294967295 is accepted in the table above, so
  // 4294967296 is the first value to fail, and the much longer number must fail in the same way
  // instead of wrapping around. The nested case shows that errors inside groups come out too.
  const Case cases[] = {
      {", .0u8", "expected unsuffixed integer", "0u8"},
      {", .4294967296", "number too large to fit in target type", "4294967296"},
      {", .99999999999999999999999", "number too large to fit in target type", "99999999999999999999999"},
      {", f(g[.1i32])", "expected unsuffixed integer", "1i32"},
      // The first error in token order wins, even when a later one is different.
      {", .1u8, .4294967296", "expected unsuffixed integer", "1u8"},
  };
  for (const Case& c : cases) {
    TokenStream input = testing::tokens(c.args);
    Result<TokenStream> out = rewrite(input);
    ASSERT_FALSE(out.ok()) << c.args;
    const CompileError& error = out.error();
    ASSERT_EQ(error.entries().size(), 1u);
    EXPECT_EQ(error.message(), c.message) << c.args;
    const Span at = error.entries()[0].start_span;
    EXPECT_EQ(at, error.entries()[0].end_span);
    // This check is fatal because a call-site span has no input index for the next line to use.
    ASSERT_FALSE(at.is_call_site());
    // The span's index leads back to the token in `input`, so the error must sit on the literal
    // and not on the dot before it.
    EXPECT_EQ(input[at.input_index()].text, c.literal) << c.args;
  }
}

TEST(ParseTokenExpr, RewrittenTokensPointIntoTheAttribute) {
  TokenStream input = testing::tokens(", .name, .3, .0.1, (.x)");
  // , . name , . 3 , . 0.1 , ( . x )
  //  0 1 2    3 4 5 6 7 8   9 10 11 12
  Result<TokenStream> out = rewrite(input);
  ASSERT_TRUE(out.ok());
  EXPECT_TOKENS(*out, ", name, _3, _0.1, (x)");
  const TokenStream& o = *out;
  // The field bindings resolve at the call site, as the generated bindings do.
  EXPECT_EQ(o[1].span, input[2].span.location_only());  // name
  EXPECT_EQ(o[1].origin, input[2].origin);
  EXPECT_EQ(o[3].span, input[5].span.location_only());  // _3 from the literal 3
  // `_3` is spelled anew from the literal `3`, so it has no origin, while `name` above keeps the
  // origin of its source token.
  EXPECT_EQ(o[3].origin, kNoOrigin);
  EXPECT_EQ(o[5].span, input[8].span.location_only());  // _0 . 1 from 0.1
  // The `.` and the `1` split off from `0.1` keep the full span of the float; only the binding
  // `_0` is reduced to a location.
  for (int i = 6; i <= 7; ++i) EXPECT_EQ(o[i].span, input[8].span) << i;
  EXPECT_TRUE(o[6].is_punct('.'));
  EXPECT_FALSE(o[6].is_joint());
  EXPECT_TRUE(o[7].is_literal());
  const Token& group = o[9];
  ASSERT_TRUE(group.is_group(Delimiter::Parenthesis));
  EXPECT_EQ(group.span, input[10].span);
  EXPECT_EQ(group.open_span, input[10].open_span);
  EXPECT_EQ(group.close_span, input[10].close_span);
  // The group held `.` and `x`. Its length has to shrink from 2 to 1 with the dropped dot, or tree
  // walks would run past its end.
  EXPECT_EQ(group.group_len, 1u);
}

// `, <invisible group holding x> .y , .z`, as a macro fragment arrives.
TEST(ParseTokenExpr, CopiesInvisibleGroupsWholeAndClearsTheFlag) {
  TokenStream input;
  input.punct(',', Spacing::Alone, Span::of_input(0));
  // open_group returns a handle that close_group needs once the contents have been pushed, as the
  // group's length is known only then.
  size_t group = input.open_group(Delimiter::None, Span::of_input(1));
  input.punct('.', Spacing::Alone, Span::of_input(2));
  input.ident("inner", Span::of_input(3));
  input.close_group(group);
  input.punct('.', Spacing::Alone, Span::of_input(4));
  input.ident("y", Span::of_input(5));
  input.punct(',', Spacing::Alone, Span::of_input(6));
  input.punct('.', Spacing::Alone, Span::of_input(7));
  input.ident("z", Span::of_input(8));
  Result<TokenStream> out = rewrite(input);
  ASSERT_TRUE(out.ok());
  // Of the three dots only the one before `z` goes, so nine input tokens become eight.
  ASSERT_EQ(out->size(), input.size() - 1);
  // The group and its contents (with the `.` inside) are untouched.
  EXPECT_TRUE((*out)[1].is_group(Delimiter::None));
  EXPECT_EQ((*out)[1].group_len, 2u);
  EXPECT_TRUE((*out)[2].is_punct('.'));
  // `.y` after the group is kept, `.z` after the comma is rewritten.
  EXPECT_TRUE((*out)[4].is_punct('.'));
  EXPECT_TRUE((*out)[5].is_ident("y"));
  EXPECT_TRUE((*out)[7].is_ident("z"));
}

TEST(ParseTokenExpr, DeepNestingDoesNotExhaustTheStack) {
  // A rewriter that called itself for each group would need 200000 nested frames for this input.
  const int depth = 200000;
  std::string text = ", ";
  text.append(depth, '(');
  text += ".x";
  text.append(depth, ')');
  TokenStream input = testing::tokens(text);
  Result<TokenStream> out = rewrite(input);
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out->size(), input.size() - 1);
  EXPECT_TRUE(out->back().is_ident("x"));
  // Token 1 is the outermost group. It holds the other 199999 groups and `x`, so its length equals
  // the depth.
  EXPECT_EQ((*out)[1].group_len, static_cast<uint32_t>(depth));
}

// ---- get and parse_error_attribute ----

Result<Attrs> read_attrs(const TokenStream& ts, const Items<Attribute>& attributes) {
  Attrs attrs;
  Status read = get(ts, attributes, attrs);
  if (!read) return std::move(read).take_error();
  return attrs;
}

// Parses `<attrs> struct S(u8);` and reads the struct's attribute list.
struct AttrsOf {
  // `text` is declared before `parsed` because members are initialized in declaration order and
  // `parsed` is built from it. The attributes come first in the text, so columns in a test's
  // attribute string are also columns in the whole source.
  explicit AttrsOf(std::string attrs) : text(attrs + " struct S(u8);"), parsed(text) {}
  // The result holds pointers into `parsed`, so it can be used only while this object lives.
  Result<Attrs> get() const { return read_attrs(parsed.ts(), parsed.decl.attrs); }
  std::string text;
  ParsedSource parsed;
};

TEST(GetAttrs, ReportsEachMalformedAttributeAtItsPlace) {
  struct Case {
    const char* attrs;
    const char* message;
    const char* covered;
    uint32_t column;
  };
  // A syntax error covers the offending token or just the opening delimiter, while a duplicate
  // covers the whole second attribute. An empty list has no token to blame and is reported at its
  // closing delimiter. In `#[error("a", .0u8)]` the literal `0u8` starts at column 15, right after
  // the dot at 14.
  const Case cases[] = {
      {"#[source(x)]", "unexpected token in attribute", "(", 9},
      {"#[source[x]]", "unexpected token in attribute", "[", 9},
      {"#[source{x}]", "unexpected token in attribute", "{", 9},
      {"#[source = x]", "unexpected token in attribute", "=", 10},
      {"#[backtrace(x)]", "unexpected token in attribute", "(", 12},
      {"#[backtrace = x]", "unexpected token in attribute", "=", 13},
      {"#[source] #[source]", "duplicate #[source] attribute", "#[source]", 11},
      {"#[backtrace] #[backtrace]", "duplicate #[backtrace] attribute", "#[backtrace]", 14},
      {"#[from] #[from]", "duplicate #[from] attribute", "#[from]", 9},
      {"#[error]", "expected attribute arguments in parentheses: #[error(...)]", "error", 3},
      {"#[error = \"x\"]", "expected parentheses: #[error(...)]", "=", 9},
      {"#[error()]", "unexpected end of input, expected string literal or `transparent`", ")", 9},
      {"#[error[]]", "unexpected end of input, expected string literal or `transparent`", "]", 9},
      {"#[error(x)]", "expected string literal or `transparent`", "x", 9},
      {"#[error(1)]", "expected string literal or `transparent`", "1", 9},
      {"#[error(b\"x\")]", "expected string literal or `transparent`", "b\"x\"", 9},
      {"#[error((\"x\"))]", "expected string literal or `transparent`", "(", 9},
      {"#[error(r#transparent)]", "expected string literal or `transparent`", "r#transparent", 9},
      {"#[error(transparent, \"x\")]", "unexpected token", ",", 20},
      {"#[error(transparent x)]", "unexpected token", "x", 21},
      {"#[error(transparent)] #[error(transparent)]", "duplicate #[error(transparent)] attribute",
       "#[error(transparent)]", 23},
      {"#[error(\"a\")] #[error(\"b\")]", "only one #[error(...)] attribute is allowed", "#[error(\"b\")]", 15},
      {"#[error(\"a\", .0u8)]", "expected unsuffixed integer", "0u8", 15},
      // A second display with bad arguments reports its own error, not the duplicate.
      {"#[error(\"a\")] #[error(\"b\", .9u8)]", "expected unsuffixed integer", "9u8", 29},
      // The first error ends the list.
      {"#[source(x)] #[error]", "unexpected token in attribute", "(", 9},
      {"#[error] #[source(x)]", "expected attribute arguments in parentheses: #[error(...)]", "error", 3},
  };
  for (const Case& c : cases) {
    AttrsOf a(c.attrs);
    Result<Attrs> attrs = a.get();
    ASSERT_FALSE(attrs.ok()) << c.attrs;
    const CompileError& error = attrs.error();
    // Reading stops at the first error, so there is one entry even where the list holds two
    // malformed attributes.
    ASSERT_EQ(error.entries().size(), 1u);
    EXPECT_EQ(error.message(), c.message) << c.attrs;
    EXPECT_EQ(covered(a.parsed, a.text, error.entries()[0]), c.covered) << c.attrs;
    EXPECT_EQ(start_column(a.parsed, error.entries()[0]), c.column) << c.attrs;
  }
}

TEST(GetAttrs, RecordsWellFormedAttributes) {
  AttrsOf a("#[doc = \"text\"] #[source] #[allow(unused)] #[backtrace] #[from] #[error(\"msg\")]");
  Result<Attrs> attrs = a.get();
  ASSERT_TRUE(attrs.ok()) << attrs.error().message();
  const Items<Attribute>& list = a.parsed.decl.attrs;
  // The indices count every attribute in the list, so the skipped `doc` and `allow` take up 0 and
  // 2.
  EXPECT_EQ(attrs->source, &list[1]);
  EXPECT_EQ(attrs->backtrace, &list[3]);
  EXPECT_EQ(attrs->from, &list[4]);
  ASSERT_TRUE(attrs->display.has_value());
  EXPECT_EQ(attrs->display->attribute, &list[5]);
  EXPECT_EQ(attrs->display->format.text, "\"msg\"");
  EXPECT_FALSE(attrs->transparent.has_value());
}

// A helper is recognized by a path of exactly one plain name, so `error::x`, `::error` and
// `r#error` are passed over. `#[from(x)]` and `#[from = x]` are ignored too, unlike the same forms
// of `source`, and do not count towards a duplicate.
TEST(GetAttrs, IgnoresAttributesThatAreNotHelpers) {
  for (const char* text : {"#[error::x]", "#[a::error(1)]", "#[::error]", "#[r#error]", "#[sources(x)]", "#[from(x)]",
                           "#[from = x]", "#[from(x)] #[from] #[from = y]"}) {
    AttrsOf a(text);
    Result<Attrs> attrs = a.get();
    ASSERT_TRUE(attrs.ok()) << text << ": " << attrs.error().message();
    EXPECT_FALSE(attrs->display || attrs->transparent || attrs->source || attrs->backtrace) << text;
    // Only a bare `#[from]` counts.
    const bool bare_from = std::string(text).find("#[from]") != std::string::npos;
    EXPECT_EQ(attrs->from != nullptr, bare_from) << text;
  }
}

TEST(GetAttrs, DisplayArguments) {
  struct Case {
    const char* attrs;
    const char* args;
  };
  // The arguments keep their leading comma. A lone trailing comma is dropped, so `"a",` gives
  // nothing, but `"a",,` keeps both commas. A missing comma is no error at this stage: `"a" x`
  // passes on `x`. The three kinds of delimiter are treated alike.
  const Case cases[] = {
      {"#[error(\"a\")]", ""},     {"#[error(\"a\",)]", ""},
      {"#[error[\"a\"]]", ""},     {"#[error{\"a\"}]", ""},
      {"#[error(r#\"a\"#)]", ""},  {"#[error(\"a\", x)]", ", x"},
      {"#[error(\"a\" x)]", "x"},  {"#[error(\"a\", .0, .name)]", ", _0, name"},
      {"#[error(\"a\",,)]", ",,"},
  };
  for (const Case& c : cases) {
    AttrsOf a(c.attrs);
    Result<Attrs> attrs = a.get();
    ASSERT_TRUE(attrs.ok()) << c.attrs << ": " << attrs.error().message();
    ASSERT_TRUE(attrs->display.has_value()) << c.attrs;
    const Display& d = *attrs->display;
    EXPECT_TOKENS(d.args, c.args) << c.attrs;
    // At this point the flag simply tells whether arguments were written.
    EXPECT_EQ(d.needs_format_args, !d.args.empty()) << c.attrs;
    EXPECT_FALSE(d.uses_as_display);
    EXPECT_TRUE(d.bound_uses.empty());
  }
}

// The two forms of `error` are tracked apart, so neither counts as a duplicate of the other on the
// same item.
TEST(GetAttrs, TransparentAndDisplayAreBothRecorded) {
  AttrsOf a("#[error(transparent)] #[error(\"x\")]");
  Result<Attrs> attrs = a.get();
  ASSERT_TRUE(attrs.ok());
  ASSERT_TRUE(attrs->transparent.has_value());
  ASSERT_TRUE(attrs->display.has_value());
  EXPECT_EQ(attrs->transparent->attribute, &a.parsed.decl.attrs[0]);
  // `# [ error ( transparent ) ]`: the keyword is the fifth token.
  EXPECT_EQ(attrs->transparent->keyword_span, a.parsed.ts()[4].span);
  EXPECT_TRUE(a.parsed.ts()[4].is_ident("transparent"));
  // The display's literal wins the item span over the keyword.
  EXPECT_EQ(attrs->span_or(Span::call_site()), attrs->display->format.span);
}

TEST(GetAttrs, SpanPrefersTheDisplayLiteralThenTheKeyword) {
  AttrsOf none("#[source]");
  // The index lies far beyond the few tokens of these sources, so the fallback cannot be mistaken
  // for a span taken from the attributes.
  const Span fallback = Span::of_input(1000);
  EXPECT_EQ(none.get()->span_or(fallback), fallback);
  AttrsOf transparent("#[error(transparent)]");
  EXPECT_EQ(transparent.get()->span_or(fallback), transparent.parsed.ts()[4].span);
}

// Copies `ts`, turning every `__invisible(...)` into an invisible group with
// the same contents, the way a macro hands over a substituted fragment.
TokenStream with_invisible_groups(const TokenStream& ts) {
  TokenStream out;
  std::vector<std::pair<size_t, uint32_t>> open;  // output handle, input end
  for (uint32_t i = 0; i < ts.size(); ++i) {
    // A loop, as several groups can end at the same token. In `__invisible(__invisible("m"))` both
    // end right after the literal, and the stack closes the inner one before the outer one.
    while (!open.empty() && open.back().second == i) {
      out.close_group(open.back().first);
      open.pop_back();
    }
    const Token& t = ts[i];
    if (t.is_ident("__invisible") && i + 1 < ts.size() && ts[i + 1].is_group(Delimiter::Parenthesis)) {
      // The marker name is dropped, and `i` moves on to the parenthesis group whose contents go
      // into the invisible group.
      ++i;
      open.push_back({out.open_group(Delimiter::None, ts[i].span), next_tree(ts, i)});
      continue;
    }
    if (t.is_group()) {
      // Ordinary groups are reopened and not copied, because their length changes when a marker
      // inside them is dropped. next_tree gives the index just past the group, which is where it
      // has to be closed.
      open.push_back({out.open_group(t.delimiter, t.span, t.open_span, t.close_span), next_tree(ts, i)});
      continue;
    }
    out.push(t);
  }
  // Groups that reach to the end of the stream are still open here, since the loop closes a group
  // only on meeting a token after it.
  while (!open.empty()) {
    out.close_group(open.back().first);
    open.pop_back();
  }
  return out;
}

TEST(GetAttrs, SeesThroughInvisibleGroupsAroundTheFormatOrKeyword) {
  struct Case {
    const char* attrs;
    bool display;
    bool transparent;
    const char* error;  // nullptr when accepted
  };
  // An invisible group is seen through, also when nested, if it holds just one string literal or
  // the keyword. Two literals, another name or nothing at all give the same error as a wrong token
  // written directly.
  const Case cases[] = {
      {"#[error(__invisible(\"m {0}\"), .0)]", true, false, nullptr},
      {"#[error(__invisible(__invisible(\"m\")))]", true, false, nullptr},
      {"#[error(__invisible(transparent))]", false, true, nullptr},
      {"#[error(__invisible(\"a\" \"b\"))]", false, false, "expected string literal or `transparent`"},
      {"#[error(__invisible(x))]", false, false, "expected string literal or `transparent`"},
      {"#[error(__invisible())]", false, false, "expected string literal or `transparent`"},
  };
  for (const Case& c : cases) {
    LexedSource lexed = testing::lex_ok(std::string(c.attrs) + " struct S(u8);");
    TokenStream ts = with_invisible_groups(lexed.tokens);
    // The declaration refers to tokens by index, so it must be parsed from the rewritten stream,
    // and the same stream must go to read_attrs.
    Result<ParsedDecl> decl = parse_derive_input(ts);
    ASSERT_TRUE(decl.ok()) << c.attrs << ": " << decl.error().message();
    Result<Attrs> attrs = read_attrs(ts, decl->attrs);
    if (c.error != nullptr) {
      ASSERT_FALSE(attrs.ok()) << c.attrs;
      EXPECT_EQ(attrs.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(attrs.ok()) << c.attrs << ": " << attrs.error().message();
    EXPECT_EQ(attrs->display.has_value(), c.display) << c.attrs;
    EXPECT_EQ(attrs->transparent.has_value(), c.transparent) << c.attrs;
    if (attrs->display) {
      // The recorded format has to be the literal itself and not the group around it, as its text
      // is read as a string next.
      EXPECT_TRUE(attrs->display->format.is_literal());
      EXPECT_EQ(string_literal_value(attrs->display->format.text).has_value(), true);
    }
  }
}

// ---- writing displays and traits ----

TEST(DisplayToTokens, PlainWriteWithoutArguments) {
  Display d;
  d.format.kind = TokenKind::Literal;
  d.format.text = "\"oops {{\"";
  d.format.span = Span::of_input(7);
  TokenStream out;
  display_to_tokens(d, out);
  EXPECT_TOKENS(out, "__formatter.write_str(\"oops {{\")");
  ASSERT_EQ(out.size(), 5u);  // four trees: the group holds only the literal
  // Token 3 is the parenthesis group. Its tree must end where the stream ends, which shows that
  // the group was closed with the right length.
  EXPECT_EQ(next_tree(out, 3), out.size());
  EXPECT_EQ(out[4].span, Span::of_input(7));
  // Tokens made by the writer resolve at the call site; the literal alone keeps the span it was
  // given.
  EXPECT_TRUE(out[0].span.is_call_site());
}

TEST(DisplayToTokens, WriteMacroWithArguments) {
  Display d;
  d.format.kind = TokenKind::Literal;
  d.format.text = "\"{x}\"";
  // The arguments bring their own leading comma, so the writer puts them straight after the
  // literal without adding one.
  d.args = testing::tokens(", x = 1");
  // The flag is set by hand because it, and not the argument list, decides between the macro and
  // write_str; the second half of the test relies on that.
  d.needs_format_args = true;
  TokenStream out;
  display_to_tokens(d, out);
  EXPECT_TOKENS(out, "::core::write!(__formatter, \"{x}\", x = 1)");

  // Format-string expansion may ask for the macro with no arguments.
  d.args = TokenStream();
  TokenStream bare;
  display_to_tokens(d, bare);
  EXPECT_TOKENS(bare, "::core::write!(__formatter, \"{x}\")");
}

TEST(TraitToTokens, NamesEveryTraitUnderCoreFmt) {
  const std::pair<Trait, const char*> cases[] = {
      {Trait::Debug, "::core::fmt::Debug"},       {Trait::Display, "::core::fmt::Display"},
      {Trait::Octal, "::core::fmt::Octal"},       {Trait::LowerHex, "::core::fmt::LowerHex"},
      {Trait::UpperHex, "::core::fmt::UpperHex"}, {Trait::Pointer, "::core::fmt::Pointer"},
      {Trait::Binary, "::core::fmt::Binary"},     {Trait::LowerExp, "::core::fmt::LowerExp"},
      {Trait::UpperExp, "::core::fmt::UpperExp"},
  };
  for (const auto& [t, expected] : cases) {
    TokenStream out;
    trait_to_tokens(t, out);
    EXPECT_TOKENS(out, expected);
    // The last `:` must not be glued to the name as a compound operator.
    EXPECT_FALSE(out[out.size() - 2].is_joint());
  }
}

}  // namespace
}  // namespace quarvel
