/*
 * Checks the two byte formats that carry tokens into and out of the derive, then the C entry that
 * joins them. Input cases build a buffer with `Buf` or `encode_input` and pass it through
 * `decode`, which gives input token i the origin and span handle i. Output cases copy or make
 * tokens, run `encode_output` against the input stream, and compare the lines that `records`
 * renders from the bytes. Those handles link the two halves: a token whose origin still matches
 * its input slot can go out as a short reference instead of in full. The last tests cover
 * statuses, output pointers, buffer release and the shape of compile errors.
 */
#include "wire.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "lib.h"
#include "test_util.h"

namespace quarvel {
namespace {

using Bytes = quarvel::Vector<uint8_t>;

// Builds buffers byte by byte, little-endian, for the malformed-input cases.
struct Buf {
  // The token count is not added for the caller: each buffer starts with its own u32 count, so a
  // case can state one that disagrees with the tokens after it.
  Bytes b;
  Buf& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Buf& u32(uint32_t v) {
    // Lowest byte first: 1000 is 0x3E8 and goes in as E8 03 00 00.
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(v >> s));
    return *this;
  }
  Buf& text(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Buf& ident(std::string_view s) { return u8(0).text(s); }
  // The spacing byte is written as given, so a case can send a value such as 2 that the decoder
  // must refuse.
  Buf& punct(char c, uint8_t spacing = 0) { return u8(1).u8(static_cast<uint8_t>(c)).u8(spacing); }
  Buf& literal(std::string_view s) { return u8(2).text(s); }
  // `len` counts the token slots inside the group at all depths, not its direct children. A group
  // has no closing token; its end follows from this number alone.
  Buf& group(uint8_t delim, uint32_t len) { return u8(3).u8(delim).u32(len); }
};

// Gives nullopt for a refused buffer, so a test can tell a refusal from a valid stream that has no
// tokens.
Optional<TokenStream> decode(const Bytes& b) {
  TokenStream ts;
  if (!decode_input(b.data(), b.size(), ts)) return nullopt;
  return ts;
}

// Renders output records as one line each, so tests can compare them.
// The output records, one line each; an IdentAgain record shows the text of
// the Ident record it names.
std::vector<std::string> records(const Bytes& b) {
  std::vector<std::string> out;
  // Repeat records refer to a position in this list, so only kind 0 records may add to it. Adding
  // a text for kind 6 as well would shift the later positions.
  std::vector<std::string> idents;  // the texts of the Ident records so far
  size_t p = 0;
  auto u32 = [&] {
    // The top byte is widened before its shift, because a byte of 0x80 or more shifted by 24 does
    // not fit in an int.
    uint32_t v = b[p] | b[p + 1] << 8 | b[p + 2] << 16 | static_cast<uint32_t>(b[p + 3]) << 24;
    p += 4;
    return v;
  };
  auto text = [&] {
    uint32_t n = u32();
    std::string s(b.begin() + static_cast<std::ptrdiff_t>(p), b.begin() + static_cast<std::ptrdiff_t>(p + n));
    p += n;
    return s;
  };
  while (p < b.size()) {
    switch (b[p++]) {
      case 0: {
        // The span is read in its own statement because reading moves `p`, and the operands of a
        // chain of string `+` have no fixed order of evaluation. The other cases that read several
        // fields do the same.
        uint32_t span = u32();
        idents.push_back(text());
        out.push_back("ident " + std::to_string(span) + " " + idents.back());
        break;
      }
      case 1: {
        uint32_t span = u32();
        char c = static_cast<char>(b[p++]);
        out.push_back("punct " + std::to_string(span) + " " + c + (b[p++] ? " joint" : ""));
        break;
      }
      case 2: {
        uint32_t span = u32();
        out.push_back("literal " + std::to_string(span) + " " + text());
        break;
      }
      case 3: {
        uint32_t span = u32();
        out.push_back("open " + std::to_string(span) + " " + std::to_string(b[p++]));
        break;
      }
      // A close record is the kind byte alone, with no span and no delimiter, so it pairs with the
      // latest group still open.
      case 4: out.push_back("close"); break;
      case 5: {
        uint32_t index = u32();
        uint32_t span = u32();
        // `kKeepSpan` means that the tree goes back with the spans it came with. Other values, 0
        // for the call site included, are a new span for it.
        out.push_back("tree " + std::to_string(index) + (span == kKeepSpan ? " keep" : " " + std::to_string(span)));
        break;
      }
      case 6: {
        uint32_t span = u32();
        uint32_t n = u32();
        // A repeat may only name an Ident record that came before it. Stopping with a marker line
        // makes the comparison fail instead of indexing past the list.
        if (n >= idents.size()) {
          out.push_back("bad record");
          return out;
        }
        out.push_back("again " + std::to_string(span) + " " + idents[n]);
        break;
      }
      // The length of an unknown record can't be known, so there is no way to skip it and go on.
      default: out.push_back("bad record"); return out;
    }
  }
  return out;
}

// The number the encoder writes for an input span, so that expected lines need not spell out how
// handles are packed.
uint32_t raw(uint32_t index, Span::Part part = Span::Part::Whole) { return Span::of_input(index, part).raw(); }

TEST(DecodeInput, RoundTripKeepsEveryTokenAndAssignsInputHandles) {
  const TokenStream original = testing::tokens(
      "#[error(\"x {0}\", r#type)] pub(crate) enum E<'a, T: ?Sized> { A = -1, B([u8; 2]) } 'b' b\"\\x00\" 1.5e3f64");
  Optional<TokenStream> decoded = decode(encode_input(original));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), original.size());
  EXPECT_EQ(to_text(*decoded), to_text(original));
  for (uint32_t i = 0; i < decoded->size(); ++i) {
    const Token& t = (*decoded)[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(t.kind, original[i].kind);
    EXPECT_EQ(t.text, original[i].text);
    EXPECT_EQ(t.spacing, original[i].spacing);
    EXPECT_EQ(t.delimiter, original[i].delimiter);
    EXPECT_EQ(t.group_len, original[i].group_len);
    // Origin and span are not carried over from the original: the decoder assigns both from the
    // token's slot. Slots count groups and their contents in one flat sequence.
    EXPECT_EQ(t.origin, i);
    EXPECT_EQ(t.span, Span::of_input(i));
    if (t.is_group()) {
      EXPECT_EQ(t.open_span, Span::of_input(i, Span::Part::Open));
      EXPECT_EQ(t.close_span, Span::of_input(i, Span::Part::Close));
    }
  }
}

TEST(DecodeInput, AcceptsEmptyStreamsAndEmptyAndInvisibleGroups) {
  EXPECT_TRUE(decode(Buf().u32(0).b));
  // Four slots in all: the outer group's length of 3 takes in the empty group, the next group and
  // the `x` inside that one.
  Optional<TokenStream> ts = decode(Buf().u32(4).group(3, 3).group(0, 0).group(1, 1).ident("x").b);
  ASSERT_TRUE(ts);
  EXPECT_EQ((*ts)[0].delimiter, Delimiter::None);
  EXPECT_EQ((*ts)[0].group_len, 3u);
  EXPECT_EQ((*ts)[2].group_len, 1u);
}

TEST(DecodeInput, RejectsMalformedBuffers) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Each buffer breaks one rule. For the wrapping length, slot 0 + 1 + 0xFFFFFFFF is 0 in 32 bits,
  // so an end computed that way would look valid. For the inner group, the outer one covers slots
  // 1 and 2 while the inner one, at slot 1, claims 2 and 3: within the stream but outside its
  // parent.
  const Case cases[] = {
      {"no count", {}},
      {"short count", {1, 0}},
      {"count larger than tokens", Buf().u32(2).ident("a").b},
      {"trailing bytes", Buf().u32(1).ident("a").u8(0).b},
      {"unknown kind", Buf().u32(1).u8(4).u32(0).b},
      {"bad delimiter", Buf().u32(1).group(4, 0).b},
      {"bad spacing", Buf().u32(1).punct('+', 2).b},
      {"not a punct character", Buf().u32(1).punct('a').b},
      {"nul punct", Buf().u32(1).punct('\0').b},
      {"empty ident", Buf().u32(1).ident("").b},
      {"empty literal", Buf().u32(1).literal("").b},
      {"text runs past the end", Buf().u32(1).u8(0).u32(10).u8('a').b},
      {"huge text length", Buf().u32(1).u8(0).u32(0xFFFFFFFF).u8('a').b},
      {"group overruns the stream", Buf().u32(2).group(0, 2).ident("a").b},
      {"group length wraps", Buf().u32(2).group(0, 0xFFFFFFFF).ident("a").b},
      {"inner group overruns its parent", Buf().u32(4).group(0, 2).group(1, 2).ident("a").ident("b").b},
      {"too many tokens", Buf().u32(kMaxInputTokens + 1).b},
      {"count impossible for the length", Buf().u32(1000).ident("a").b},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(decode(c.bytes)) << c.what;
  }
  TokenStream none;
  // A null pointer with a non-zero length must be refused before a byte is read.
  EXPECT_FALSE(decode_input(nullptr, 8, none));
}

TEST(DecodeInput, RejectsEveryTruncationOfAValidBuffer) {
  const Bytes full = encode_input(testing::tokens("struct S<T> { a: [T; 1], b: \"s\" }"));
  ASSERT_TRUE(decode(full));
  // The count comes first, so a cut at any later byte leaves a token missing or incomplete. The
  // full length is left out of the loop because it must decode.
  for (size_t n = 0; n < full.size(); ++n) {
    EXPECT_FALSE(decode(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)))) << "prefix " << n;
  }
}

// The input `a (b c) d`: slots 0 a, 1 group, 2 b, 3 c, 4 d.
TokenStream sample_input() { return *decode(encode_input(testing::tokens("a (b c) d"))); }

TEST(EncodeOutput, UnchangedInputTreesAreSentAsReferences) {
  const TokenStream input = sample_input();
  TokenStream out;
  // The reference to slot 1 stands for the whole group, contents included, so slots 2 and 3 get no
  // records and the next one names slot 4.
  out.append(input);  // the whole input, as a derive copying it would
  EXPECT_EQ(records(encode_output(out, input)),
            (std::vector<std::string>{"tree 0 keep", "tree 1 keep", "tree 4 keep"}));
}

TEST(EncodeOutput, RespannedCopiesBecomeReferencesWithTheNewSpan) {
  const TokenStream input = sample_input();
  TokenStream out;
  out.append_tree(input, 0);
  out[0].span = Span::call_site();
  out.append_tree(input, 1);
  // A reference has room for one new span, so all three spans of the group must change together.
  // The contents keep theirs and the group still goes out as one record.
  out[1].span = out[1].open_span = out[1].close_span = Span::of_input(4);
  EXPECT_EQ(records(encode_output(out, input)),
            (std::vector<std::string>{"tree 0 0", "tree 1 " + std::to_string(raw(4))}));
}

TEST(EncodeOutput, ChangedCopiesAreRebuilt) {
  const TokenStream input = sample_input();
  TokenStream out;
  // A group whose contents were shortened: rebuilt, its kept leaf still a reference.
  size_t g = out.open_group(Delimiter::Parenthesis, input[1].span, input[1].open_span, input[1].close_span);
  // The origin is set by hand to claim input slot 1, though this group will hold only `b`. The
  // encoder must compare the contents and not rely on the origin alone.
  out[g].origin = 1;
  out.append_tree(input, 2);
  out.close_group(g);
  // A group whose open and close spans were changed apart from each other.
  out.append_tree(input, 1);
  // The shortened group fills slots 0 and 1, so the second copy starts at 2. Its whole span is
  // unchanged, which is why its open record still shows the span of slot 1.
  out[2].open_span = Span::call_site();
  // Leaves whose text or spacing no longer match their origin.
  out.ident("z", Span::of_input(0));
  out[out.size() - 1].origin = 0;
  out.punct('+', Spacing::Joint, Span::call_site());
  // Slot 4 of the input is the identifier `d`, so a `+` that claims it must be written out in
  // full.
  out[out.size() - 1].origin = 4;
  EXPECT_EQ(records(encode_output(out, input)),
            (std::vector<std::string>{"open " + std::to_string(raw(1)) + " 0", "tree 2 keep", "close",
                                      "open " + std::to_string(raw(1)) + " 0", "tree 2 keep", "tree 3 keep", "close",
                                      "ident " + std::to_string(raw(0)) + " z", "punct 0 + joint"}));
}

TEST(EncodeOutput, FreshTokensKeepKindsSpacingDelimitersAndNesting) {
  const TokenStream input = sample_input();
  TokenStream out;
  // Gives two tokens with the same span: the first colon is joint, so that the pair reads as one
  // `::`, and the second is not.
  out.puncts("::", Span::of_input(4));
  out.ident("r#type", Span::call_site());
  // Groups are closed innermost first. The expected lines also pin the delimiter codes: 1 for
  // brace, 3 for the invisible group, 2 for bracket and, in the other tests, 0 for parenthesis.
  size_t outer = out.open_group(Delimiter::Brace, Span::call_site());
  size_t inner = out.open_group(Delimiter::None, Span::call_site());
  out.literal("\"m\"", Span::call_site());
  out.close_group(inner);
  size_t empty = out.open_group(Delimiter::Bracket, Span::call_site());
  out.close_group(empty);
  out.close_group(outer);
  out.ident("x", Span::call_site());
  const std::string p = std::to_string(raw(4));
  EXPECT_EQ(
      records(encode_output(out, input)),
      (std::vector<std::string>{"punct " + p + " : joint", "punct " + p + " :", "ident 0 r#type", "open 0 1",
                                "open 0 3", "literal 0 \"m\"", "close", "open 0 2", "close", "close", "ident 0 x"}));
}

// The encoder sizes its buffer from the token count; texts far longer than
// the guess must still come out whole.
TEST(EncodeOutput, LongTextsOutgrowTheBuffersFirstGuess) {
  const std::string long_literal = "\"" + std::string(500, 'x') + "\"";
  const std::string long_ident(300, 'y');
  TokenStream out;
  out.literal(long_literal, Span::call_site());
  out.ident(long_ident, Span::call_site());
  // With an empty input stream there is nothing to refer to, so both texts must be written in
  // full.
  EXPECT_EQ(records(encode_output(out, TokenStream())),
            (std::vector<std::string>{"literal 0 " + long_literal, "ident 0 " + long_ident}));
  Optional<TokenStream> decoded = decode(encode_input(out));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2u);
  EXPECT_EQ((*decoded)[0].text, long_literal);
  EXPECT_EQ((*decoded)[1].text, long_ident);
}

TEST(EncodeOutput, AnIdentifierTextGoesOutOnceAndIsNamedAgainWithEachSpan) {
  const TokenStream input = sample_input();
  const Span x = Span::of_input(1);
  TokenStream out;
  out.ident("a", Span::call_site());
  out.ident("b", x);
  out.punct(',', Spacing::Alone, Span::call_site());
  out.ident("a", x);
  out.ident("r#a", x);  // another text
  // A repeat depends on the text alone, so a different kind of span still allows it. It names
  // position 1, as the comma before it is not an Ident record and does not count.
  out.ident("b", x.location_only());
  EXPECT_EQ(
      records(encode_output(out, input)),
      (std::vector<std::string>{"ident 0 a", "ident " + std::to_string(x.raw()) + " b", "punct 0 ,",
                                "again " + std::to_string(x.raw()) + " a", "ident " + std::to_string(x.raw()) + " r#a",
                                "again " + std::to_string(x.location_only().raw()) + " b"}));
}

// The table of texts sent has a fixed size: texts past it go out whole every
// time, and the records still name the right identifiers.
TEST(EncodeOutput, IdentifiersPastTheTableGoOutWholeEachTime) {
  // Must stay larger than the encoder's table. If the table grows to hold all 600 texts, the whole
  // second round becomes repeats and the last check below fails, so raise this number with it.
  constexpr int kTexts = 600;
  TokenStream out;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kTexts; ++i) out.ident("w" + std::to_string(i), Span::call_site());
  }
  const std::vector<std::string> recs = records(encode_output(out, TokenStream()));
  ASSERT_EQ(recs.size(), 2u * kTexts);
  int again = 0;
  for (int i = 0; i < kTexts; ++i) {
    const std::string text = "w" + std::to_string(i);
    EXPECT_EQ(recs[i], "ident 0 " + text);
    // Either form is accepted, but the text must be right. `records` looks a repeat up by
    // position, so an encoder that failed to count the identifiers it sent whole would show
    // another word here.
    EXPECT_TRUE(recs[kTexts + i] == "again 0 " + text || recs[kTexts + i] == "ident 0 " + text) << recs[kTexts + i];
    again += recs[kTexts + i].rfind("again ", 0) == 0;
  }
  EXPECT_GT(again, 0);
  EXPECT_LT(again, kTexts);
}

TEST(EncodeOutput, OriginsOutsideTheInputAreIgnoredAndBadLengthsStayBalanced) {
  const TokenStream input = sample_input();
  TokenStream out;
  out.ident("a", Span::call_site());
  // The sample input has slots 0 to 4, so 99 names nothing and must not be used as an index.
  out[0].origin = 99;
  size_t g = out.open_group(Delimiter::Parenthesis, Span::call_site());
  out.ident("b", Span::call_site());
  out.close_group(g);
  // Set after `close_group`, which fills in the real length. The stream ends after three tokens,
  // and the group must still get exactly one close record.
  out[g].group_len = 50;  // overruns the stream
  EXPECT_EQ(records(encode_output(out, input)),
            (std::vector<std::string>{"ident 0 a", "open 0 0", "ident 0 b", "close"}));
}

// Runs the C entry on `bytes`; returns the status and the output records.
std::pair<int32_t, std::vector<std::string>> call_entry(const Bytes& bytes) {
  uint8_t* out = reinterpret_cast<uint8_t*>(1);  // must be reset by the entry
  size_t len = 99;
  int32_t status = quarvel_derive_error(bytes.data(), bytes.size(), &out, &len);
  std::vector<std::string> recs;
  if (status == QUARVEL_OK) {
    // `Bytes` copies the output first, since the entry's buffer must be given back through
    // `quarvel_free` and can't be read after that.
    recs = records(Bytes(out, out + len));
    quarvel_free(out);
  } else {
    // A failed call must overwrite both starting values, so a caller never sees a stale pointer or
    // length.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, 0u);
  }
  return {status, recs};
}

TEST(Entry, RejectsUndecodableInputAndMissingOutputPointers) {
  EXPECT_EQ(call_entry(Buf().u32(2).ident("a").b).first, QUARVEL_BAD_INPUT);
  const Bytes ok = encode_input(testing::tokens("struct S;"));
  uint8_t* out = nullptr;
  // The input is valid here, so the missing output pointers are the only possible cause of the
  // status.
  EXPECT_EQ(quarvel_derive_error(ok.data(), ok.size(), nullptr, nullptr), QUARVEL_INTERNAL);
  EXPECT_EQ(quarvel_derive_error(ok.data(), ok.size(), &out, nullptr), QUARVEL_INTERNAL);
}

TEST(Entry, ParseErrorsComeBackAsCompileErrorsOnly) {
  for (const char* text : {"fn f() {}", "struct", "enum E { A B }"}) {
    SCOPED_TRACE(text);
    const TokenStream out = derive_error(testing::tokens(text));
    // Nothing but `::core::compile_error! { "..." }` runs of nine tokens each.
    ASSERT_FALSE(out.empty());
    // Seven tokens for the path and `!` (each `::` is two), then the brace group and the literal
    // inside it. Several errors would give several such runs, hence the remainder check and the
    // step of 9.
    ASSERT_EQ(out.size() % 9, 0u);
    for (uint32_t i = 0; i < out.size(); i += 9) {
      TokenStream head;
      head.append(out, {i, i + 7});
      EXPECT_TOKENS(head, "::core::compile_error!");
      EXPECT_TRUE(out[i + 7].is_group(Delimiter::Brace));
      EXPECT_TRUE(out[i + 8].is_literal());
    }
  }
}

TEST(Entry, ValidDeclarationReusesTheCompilersTokens) {
  auto [status, recs] = call_entry(encode_input(testing::tokens("#[error(\"{a}\")] struct S { a: u8 }")));
  ASSERT_EQ(status, QUARVEL_OK);
  ASSERT_FALSE(recs.empty());
  int refs = 0;
  for (const std::string& r : recs) refs += r.rfind("tree ", 0) == 0;
  EXPECT_GT(refs, 0) << "the type name at least is a copy of the input";
  // Trees sent as references add no open or close records even when they are groups, so this
  // balance covers just the groups written out in full.
  int opens = 0, closes = 0;
  for (const std::string& r : recs) {
    opens += r.rfind("open ", 0) == 0;
    closes += r == "close";
  }
  EXPECT_EQ(opens, closes);
}

}  // namespace
}  // namespace quarvel
