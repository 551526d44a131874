// Throughput of the core alone: one derive is what the Rust bridge does per
// declaration on the C++ side, from the flattened input buffer to the output
// buffer (decode, parse, model, validate, generate, encode).
//
// Besides time, each benchmark reports per derive:
//   in_tokens, in_groups  the declaration's size as the compiler hands it
//   out_records           the records the bridge turns into compiler tokens
//   bridge_calls          the calls into the compiler's proc_macro server
//                         that the bridge makes for this derive (see below)
//
// Bridge calls, counted from the bridge's code (quarvel_impl/src): in the
// proc_macro client, identifiers (ASCII), punctuation, spans and the text of
// leaves are handled on the macro's side; what crosses into the compiler is
//   - iterating a stream (one call per stream: the top one and each group's),
//   - `Group::stream()`, which clones the group's stream handle,
//   - parsing a literal from text (one per output literal),
//   - collecting trees into a stream (one per non-empty output group and the
//     result), and
//   - cloning an input group that the output uses more than once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib.h"
#include "syntax/lexer.h"
#include "wire.h"

namespace {

// Declarations of the shapes that bench/gen.py writes, as the compiler hands
// them to the derive (the derive attribute itself removed).
constexpr const char* kEnum = R"(
#[error("request failed")]
pub enum LoadError12 {
    #[error("bad value: path={path:?}, line={line:>4}")]
    BadValue { path: String, line: u32 },
    #[error("cannot read {path}")]
    Read { path: String, #[source] cause: std::io::Error },
    #[error("failed with: #0={0:#x}, #1={1}")]
    Code(u16, String),
    #[error("step failed: {0}")]
    Inner(#[from] ParseError3),
    #[error("decode failed at byte {pos}")]
    Decode { pos: usize, source: std::num::ParseIntError },
    Closed,
}
)";

constexpr const char* kEnumTransparent = R"(
pub enum StoreError7 {
    #[error("name too long: {} > {max}", .name.len())]
    TooLong { name: String, max: usize },
    #[error(transparent)]
    Std(#[from] std::io::Error),
    #[error("timed out after {after_ms}ms")]
    Timeout { after_ms: u64, backtrace: std::backtrace::Backtrace },
    #[error("while working")]
    Inner(#[from] LoadError12),
}
)";

constexpr const char* kStruct = R"(
#[error("operation failed: name={name}, count={count:<6}")]
pub struct ConfigFailure9 { pub name: String, pub count: usize, pub source: LoadError12 }
)";

constexpr const char* kTransparent = R"(
#[error(transparent)]
pub struct Opaque4(#[from] pub StoreError7);
)";

constexpr const char* kGeneric = R"(
#[error("while doing {context}")]
pub struct Context5<E> { pub context: String, #[source] pub cause: E }
)";

quarvel::Vector<uint8_t> input_buffer(const char* text) {
  quarvel::LexResult lexed = quarvel::lex(text);
  if (!lexed.ok) {
    std::fprintf(stderr, "core_bench: cannot lex a declaration: %s\n", std::string(lexed.error.message).c_str());
    std::abort();
  }
  return quarvel::encode_input(lexed.source.tokens);
}

uint32_t read_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct OutputShape {
  uint32_t records = 0;
  uint32_t literals = 0;
  uint32_t built_streams = 1;  // the result
  uint32_t group_clones = 0;
};

// Walks the output records (layout in wire.h) the way the bridge reads them.
OutputShape output_shape(const uint8_t* data, size_t len, const quarvel::TokenStream& input) {
  OutputShape shape;
  std::vector<uint32_t> uses(input.size(), 0);
  std::vector<bool> group_has_content;  // open groups, innermost last
  size_t pos = 0;
  while (pos < len) {
    const uint8_t kind = data[pos++];
    ++shape.records;
    if (kind != 3 && kind != 4 && !group_has_content.empty()) group_has_content.back() = true;
    switch (kind) {
      case 0:
      case 2:
        if (kind == 2) ++shape.literals;
        pos += 4;
        pos += 4 + read_u32(data + pos);
        break;
      case 1: pos += 6; break;
      case 3:
        if (!group_has_content.empty()) group_has_content.back() = true;
        group_has_content.push_back(false);
        pos += 5;
        break;
      case 4:
        if (group_has_content.back()) ++shape.built_streams;
        group_has_content.pop_back();
        break;
      case 5:
        ++uses[read_u32(data + pos)];
        pos += 8;
        break;
      case 6: pos += 8; break;
      default: std::fprintf(stderr, "core_bench: bad output record %u\n", kind); std::abort();
    }
  }
  for (size_t i = 0; i < uses.size(); ++i) {
    if (uses[i] > 1 && input[i].is_group() && input[i].group_len > 0) shape.group_clones += uses[i] - 1;
  }
  return shape;
}

void report_shape(benchmark::State& state, const quarvel::Vector<uint8_t>& in) {
  quarvel::TokenStream input;
  uint8_t* out = nullptr;
  size_t out_len = 0;
  if (!quarvel::decode_input(in.data(), in.size(), input) ||
      quarvel_derive_error(in.data(), in.size(), &out, &out_len) != QUARVEL_OK) {
    state.SkipWithError("the derive failed");
    return;
  }
  // An empty stream has no handle: iterating or cloning it stays on the macro's side.
  uint32_t groups = 0;
  uint32_t filled_groups = 0;
  for (const quarvel::Token& t : input) {
    groups += t.is_group() ? 1 : 0;
    filled_groups += t.is_group() && t.group_len > 0 ? 1 : 0;
  }
  const OutputShape shape = output_shape(out, out_len, input);
  quarvel_free(out);
  const uint32_t input_calls = 1 + 2 * filled_groups;
  state.counters["in_tokens"] = double(input.size());
  state.counters["in_groups"] = double(groups);
  state.counters["out_records"] = double(shape.records);
  state.counters["bridge_calls"] = double(input_calls + shape.literals + shape.built_streams + shape.group_clones);
}

void derive(benchmark::State& state, const std::vector<const char*>& decls) {
  std::vector<quarvel::Vector<uint8_t>> inputs;
  for (const char* d : decls) inputs.push_back(input_buffer(d));
  for (auto _ : state) {
    for (const auto& in : inputs) {
      uint8_t* out = nullptr;
      size_t out_len = 0;
      const int32_t status = quarvel_derive_error(in.data(), in.size(), &out, &out_len);
      benchmark::DoNotOptimize(status);
      benchmark::DoNotOptimize(out);
      quarvel_free(out);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(inputs.size()));
  if (inputs.size() == 1) report_shape(state, inputs[0]);
}

// One derive of each typical shape.
void BM_enum(benchmark::State& s) { derive(s, {kEnum}); }
void BM_enum_transparent_backtrace(benchmark::State& s) { derive(s, {kEnumTransparent}); }
void BM_struct(benchmark::State& s) { derive(s, {kStruct}); }
void BM_transparent_struct(benchmark::State& s) { derive(s, {kTransparent}); }
void BM_generic_struct(benchmark::State& s) { derive(s, {kGeneric}); }

// The generator's mix (70% enums, 14% structs, 8% transparent, 8% generic),
// rounded to ten derives: items_per_second is typical derives per second.
void BM_typical_mix(benchmark::State& s) {
  derive(s, {kEnum, kEnumTransparent, kEnum, kEnumTransparent, kEnum, kEnumTransparent, kEnum, kStruct, kTransparent,
             kGeneric});
}

BENCHMARK(BM_enum);
BENCHMARK(BM_enum_transparent_backtrace);
BENCHMARK(BM_struct);
BENCHMARK(BM_transparent_struct);
BENCHMARK(BM_generic_struct);
BENCHMARK(BM_typical_mix);

}  // namespace

BENCHMARK_MAIN();
